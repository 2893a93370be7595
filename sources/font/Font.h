#pragma once

#include "base/PictureSink.h"
#include "sources/font/CharacterSet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A font drawn by FreeType into one-bit glyphs, for a chosen set of characters: what both
// font formats are written from. Plain C++ over FreeType, no Qt.

struct FontOptions {
    // Pixels per em, 1 to 255: required for a scalable font; for a bitmap font one of its
    // own sizes, or none when it has only one.
    std::optional<std::int32_t> size;
    // Set: the glyphs are rendered antialiased, and a pixel of coverage C (255 full ink)
    // is black when 255 - C < threshold (0 to 256). Unset: FreeType's hinted monochrome
    // rendering.
    std::optional<std::int32_t> threshold;
    // Characters the font lacks are left out (see Font::missing) instead of refused.
    bool skipMissing = false;
    // What the file, FreeType and the glyphs drawn may hold at once.
    MemoryBudget memory;
};

// One glyph as FreeType renders it, pixel rows top first.
struct Glyph {
    char32_t code = 0;
    // Of the bitmap, at most kLargestGlyph each.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // FreeType's bitmap_left and bitmap_top: from the pen position on the baseline to the
    // bitmap's left column, and up to its top edge.
    std::int32_t left = 0;
    std::int32_t top = 0;
    // The hinted advance, whole pixels.
    std::int32_t advance = 0;
    // (width + 7) / 8 bytes a row, the leftmost pixel in bit 7, a 1 bit black, the bits
    // past the width 0; held by the font's GlyphRows.
    std::span<const std::uint8_t> rows;

    bool Black(std::int32_t x, std::int32_t y) const
    {
        return (rows[static_cast<std::size_t>(y) * Stride() + static_cast<std::size_t>(x) / 8] >>
                (7 - x % 8)) &
               1;
    }
    std::size_t Stride() const { return (static_cast<std::size_t>(width) + 7) / 8; }
};

constexpr std::int32_t kLargestGlyph = 255;

// Where the glyphs' rows are drawn: blocks that never move once given out, so that a glyph
// costs no allocation of its own and its rows stay where they were drawn.
class GlyphRows {
public:
    // Room for bytes more (at most a glyph's), not yet cleared.
    std::uint8_t* Take(std::size_t bytes);
    // Takes over the blocks of other, whose rows stay where they are.
    void Adopt(GlyphRows&& other);

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    // Of the last block.
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};
constexpr std::int32_t kLargestSize = 255;

// The font file name that stands for standard input.
constexpr std::string_view kStandardInputFont = "-";

struct Font {
    // The size drawn, pixels per em.
    std::int32_t size = 0;
    // FreeType's size metrics in whole pixels: above and below the baseline, and the
    // distance from one baseline to the next.
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t lineSpacing = 0;
    // The set's characters that the font has, in order.
    std::vector<Glyph> glyphs;
    // The ones it lacks (only with skipMissing).
    std::vector<char32_t> missing;
    // What the glyphs' rows point into: a font is moved, never copied.
    GlyphRows rows;
};

// Reads the font file (TrueType, OpenType, BDF, PCF, gzip-compressed PCF; in a collection
// the first face) and renders the characters. Throws Exception for a file that cannot be
// read, is damaged or is not a font FreeType takes, for a size it cannot be drawn at, for
// characters it lacks (unless skipMissing) and for a glyph past the limits. name is how
// messages call the file. kStandardInputFont reads standard input, to its end, within the
// limit of a file; a terminal is refused rather than waited on.
Font LoadFont(const std::string& file, const std::string& name, const CharacterSet& characters,
              const FontOptions& options);

// The same from the file's bytes, which must outlive the call.
Font LoadFontFromBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                       const CharacterSet& characters, const FontOptions& options);
