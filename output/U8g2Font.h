#pragma once

#include "output/AvrSource.h"
#include "sources/Sources.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// u8g2's own font format, as the library documents it and its decoder reads it: a header
// of 23 bytes, the glyph records of the characters up to U+00FF ended by two zero bytes,
// then a jump table and the records of the characters above U+00FF ended by two zero
// bytes. A record is the code (one byte, or two big-endian above U+00FF), its own length
// in bytes, then a stream of bits, least significant first: the bitmap's width, height,
// x offset, y offset of its bottom row and the advance, each in the header's bit width
// for it, then the bitmap's pixels, rows top first, as run-length pairs of m0 bits of
// zeros and m1 bits of ones, each pair followed by a 1 bit per repetition and a 0 bit.

// The glyph records of the characters up to U+00FF, and those above it.
struct U8g2Records {
    std::vector<std::uint8_t> header;
    std::vector<std::vector<std::uint8_t>> records;
    // The records of characters up to U+00FF come first.
    std::size_t smallCount = 0;
    std::vector<std::uint8_t> jumpTable;

    std::vector<std::uint8_t> Bytes() const;
};

// The glyphs in the format, the bit widths those that make the font smallest; invert flips
// each glyph's bitmap. Throws Exception naming the glyph or the limit that the format
// cannot hold.
U8g2Records EncodeU8g2Font(const Font& font, bool invert);

// The text of the glyphs encoded: const uint8_t NAME[] U8G2_FONT_SECTION("NAME"), a data line for
// the header, each record and each end, with art the glyphs' rows as comment lines before their
// own.
void WriteU8g2Font(const Font& font, const U8g2Records& encoded, const std::string& commentLine,
                   const std::string& name, bool art, bool invert, const AddLineFunction& addLine);

// A glyph found and decoded in a font's bytes as the library does it.
struct U8g2Glyph {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // From the pen to the left column, and from the baseline up to the bottom row.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t advance = 0;
    // Rows top first, width * height of them.
    std::vector<bool> pixels;
};

// The glyph of code in bytes (which EncodeU8g2Font wrote), or none when the font lacks it.
std::optional<U8g2Glyph> FindU8g2Glyph(std::span<const std::uint8_t> bytes, char32_t code);
