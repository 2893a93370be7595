// lcdpage-convert --font-format u8g2: every glyph of the text found and decoded as u8g2's
// documentation of its font format describes it, and compared with FreeType's own
// rendering; the refusals of what the format cannot hold.
//
// The decoder below follows the format's page: a header of 23 bytes; the records of the
// codes up to 0xFF (code, record length, bits), searched from the header's offsets of 'A'
// and 'a', ended by a record length of 0; at the header's offset of 0x100 a jump table of
// (offset, last code of the block) pairs, ended by the code 0xFFFF, leading to records of
// two-byte codes ended by the code 0. A record's bits, least significant first: width,
// height, x offset, y offset of the bottom row and advance in the header's widths (signed
// ones stored plus 2^(bits-1)), then pairs of m0 bits of zeros and m1 bits of ones, each
// drawn again for every 1 bit that follows it and ended by a 0 bit, row after row.
#include "tests/cli/CliSupport.h"
#include "tests/support/BdfWriter.h"
#include "tests/support/FreeTypeReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const std::string kFixed = "/usr/share/fonts/X11/misc/6x13.pcf.gz";

// The bytes of the array NAME[] U8G2_FONT_SECTION("NAME"), comments left out.
std::vector<std::uint8_t> FontBytes(const std::string& text, const std::string& name)
{
    const std::string opening =
        "const uint8_t " + name + "[] U8G2_FONT_SECTION(\"" + name + "\") = {\n";
    const std::size_t start = text.find(opening);
    EXPECT_NE(start, std::string::npos) << text;
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find("\n};", start);
    EXPECT_EQ(end + 4, text.size()) << "the array is not the text's end";
    std::string body = text.substr(start + opening.size(), end - start - opening.size());
    body = std::regex_replace(body, std::regex("//[^\n]*"), "");
    std::vector<std::uint8_t> bytes;
    const std::regex number("0x[0-9A-F]{2}");
    for (std::sregex_iterator it(body.begin(), body.end(), number), last; it != last; ++it)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(it->str(), nullptr, 16)));
    return bytes;
}

struct Decoded {
    int width = 0, height = 0, x = 0, y = 0, advance = 0;
    std::vector<std::string> rows;
};

class U8g2Reader {
public:
    explicit U8g2Reader(std::vector<std::uint8_t> bytes) : font_(std::move(bytes)) {}

    int Header(std::size_t at) const { return font_.at(at); }
    int SignedHeader(std::size_t at) const { return static_cast<std::int8_t>(font_.at(at)); }
    std::size_t Word(std::size_t at) const { return font_.at(at) * 256u + font_.at(at + 1); }

    // Where the record of code starts, as the format's page looks it up.
    std::optional<std::size_t> Find(char32_t code) const
    {
        std::size_t at = 23;
        if (code < 0x100) {
            if (code >= 'a')
                at += Word(19);
            else if (code >= 'A')
                at += Word(17);
            for (; font_.at(at + 1) != 0; at += font_.at(at + 1))
                if (font_.at(at) == code)
                    return at;
            return std::nullopt;
        }
        std::size_t table = 23 + Word(21);
        at = table;
        std::size_t last = 0;
        do {
            at += Word(table);
            last = Word(table + 2);
            table += 4;
        } while (last < code);
        for (; Word(at) != 0; at += font_.at(at + 2))
            if (Word(at) == code)
                return at;
        return std::nullopt;
    }

    Decoded Glyph(std::size_t record, char32_t code)
    {
        at_ = record + (code < 0x100 ? 2 : 3);
        bit_ = 0;
        Decoded glyph;
        glyph.width = Bits(Header(4));
        glyph.height = Bits(Header(5));
        glyph.x = Signed(Header(6));
        glyph.y = Signed(Header(7));
        glyph.advance = Signed(Header(8));
        if (glyph.width == 0)
            return glyph;
        std::string pixels;
        const std::size_t size = static_cast<std::size_t>(glyph.width * glyph.height);
        while (pixels.size() < size) {
            const int zeros = Bits(Header(2));
            const int ones = Bits(Header(3));
            do
                pixels += std::string(static_cast<std::size_t>(zeros), '.') +
                          std::string(static_cast<std::size_t>(ones), '#');
            while (Bits(1) == 1);
        }
        EXPECT_EQ(pixels.size(), size) << "the runs overshoot the bitmap";
        pixels.resize(size);
        for (int y = 0; y < glyph.height; ++y)
            glyph.rows.push_back(pixels.substr(static_cast<std::size_t>(y * glyph.width),
                                               static_cast<std::size_t>(glyph.width)));
        // The record's length covers its bits, and no more than a byte of them.
        const std::size_t length = font_.at(record + (code < 0x100 ? 1 : 2));
        EXPECT_EQ(record + length, at_ + (bit_ + 7) / 8);
        return glyph;
    }

    // The codes of every record in the order the font holds them.
    std::vector<char32_t> Codes() const
    {
        std::vector<char32_t> codes;
        std::size_t at = 23;
        for (; font_.at(at + 1) != 0; at += font_.at(at + 1))
            codes.push_back(font_.at(at));
        EXPECT_EQ(at + 2, 23 + Word(21)) << "the jump table follows the end of the first part";
        const std::size_t table = at + 2;
        at = table + Word(table);
        for (; Word(at) != 0; at += font_.at(at + 2))
            codes.push_back(static_cast<char32_t>(Word(at)));
        EXPECT_EQ(at + 2, font_.size()) << "the font ends after the end of the Unicode part";
        // The table's last entry, of the code 0xFFFF, leads to that end.
        std::size_t block = table;
        for (std::size_t entry = table;; entry += 4) {
            block += Word(entry);
            if (Word(entry + 2) == 0xFFFF)
                break;
        }
        EXPECT_EQ(block, at);
        return codes;
    }

private:
    int Bits(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i, ++bit_)
            value |= ((font_.at(at_ + bit_ / 8) >> (bit_ % 8)) & 1) << i;
        return value;
    }
    int Signed(int count) { return Bits(count) - (1 << (count - 1)); }

    std::vector<std::uint8_t> font_;
    std::size_t at_ = 0;
    std::size_t bit_ = 0;
};

// The smallest number of bits that holds every value, signed or not.
int BitsFor(int smallest, int largest, bool isSigned)
{
    int bits = 1;
    while (isSigned ? smallest < -(1 << (bits - 1)) || largest >= (1 << (bits - 1))
                    : largest >= (1 << bits))
        ++bits;
    return bits;
}

struct FontRun {
    std::string font;
    int size;
    std::string chars;
    std::vector<std::string> options = {};
};

TEST(U8g2FontConvert, EveryGlyphDecodesToFreeTypesRenderingAtItsPlace)
{
    const FontRun runs[] = {
        {kDejaVu, 12, "32-126"},
        {kSerif, 26, "32-126"},
        {kLiberation, 9, "0x28-0x29,0x41,0x67,0x6A,0x7B-0x7D"},
        {kLiberation, 17, "32-126", {"--invert"}},
        {kFixed, 0, "32-126"},
        {kDejaVu,
         14,
         "0x20-0x7E,0xA0-0x17F,0x391-0x3C9,0x2022,0x20AC,0x2190-0x2193,0xFB01",
         {"--skip-missing"}},
        {kDejaVu, 11, "0x100-0x17F,0x2600-0x26FF", {"--skip-missing"}},
    };
    for (const FontRun& run : runs) {
        SCOPED_TRACE(run.font + " " + std::to_string(run.size) + " " + run.chars);
        std::vector<std::string> arguments = {"--font",        run.font, "--chars", run.chars,
                                              "--font-format", "u8g2",   "--name",  "font"};
        if (run.size > 0)
            arguments.insert(arguments.end(), {"--size", std::to_string(run.size)});
        arguments.insert(arguments.end(), run.options.begin(), run.options.end());
        const ProgramResult result = RunProgram(kConvert, arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const bool invert =
            std::find(run.options.begin(), run.options.end(), "--invert") != run.options.end();
        const ReferenceFont reference(run.font, run.size);
        std::vector<char32_t> codes;
        for (const char32_t code : CharacterList(run.chars))
            if (reference.Has(code))
                codes.push_back(code);

        U8g2Reader font(FontBytes(result.out, "font"));
        EXPECT_EQ(font.Codes(), codes);
        EXPECT_EQ(font.Header(0), static_cast<int>(std::min<std::size_t>(codes.size(), 255)));
        int widest = 0, tallest = 0, fewestX = 0, mostX = 0, fewestY = 0, mostY = 0, advance = 0;
        int left = 1000, right = -1000, bottom = 1000, top = -1000;
        const auto inSet = [&](char32_t code) {
            return std::find(codes.begin(), codes.end(), code) != codes.end();
        };
        for (const char32_t code : codes) {
            SCOPED_TRACE(static_cast<unsigned>(code));
            const std::optional<std::size_t> record = font.Find(code);
            ASSERT_TRUE(record.has_value());
            const Decoded decoded = font.Glyph(*record, code);
            const ReferenceGlyph expected = reference.Glyph(code);
            EXPECT_EQ(decoded.advance, expected.advance);
            advance = std::max(advance, decoded.advance);
            if (expected.width == 0 || expected.height == 0) {
                EXPECT_EQ(decoded.width, 0);
                continue;
            }
            EXPECT_EQ(std::vector<int>({decoded.width, decoded.height, decoded.x, decoded.y}),
                      std::vector<int>({expected.width, expected.height, expected.left,
                                        expected.top - expected.height}));
            std::vector<std::string> rows = expected.rows;
            for (std::string& row : rows)
                for (char& pixel : row)
                    pixel = (pixel == '#') != invert ? '#' : '.';
            EXPECT_EQ(decoded.rows, rows);
            widest = std::max(widest, decoded.width);
            tallest = std::max(tallest, decoded.height);
            fewestX = std::min(fewestX, decoded.x);
            mostX = std::max(mostX, decoded.x);
            fewestY = std::min(fewestY, decoded.y);
            mostY = std::max(mostY, decoded.y);
            left = std::min(left, decoded.x);
            right = std::max(right, decoded.x + decoded.width);
            bottom = std::min(bottom, decoded.y);
            top = std::max(top, decoded.y + decoded.height);
        }
        for (const char32_t absent :
             {U'\x7F', U'\xAD', U'\x1F', char32_t{0x2601}, char32_t{0xFFFF}})
            if (!inSet(absent)) {
                EXPECT_FALSE(font.Find(absent).has_value()) << static_cast<unsigned>(absent);
            }
        // Each field as narrow as its values allow.
        EXPECT_EQ(std::vector<int>({font.Header(4), font.Header(5), font.Header(6), font.Header(7),
                                    font.Header(8)}),
                  std::vector<int>({BitsFor(0, widest, false), BitsFor(0, tallest, false),
                                    BitsFor(fewestX, mostX, true), BitsFor(fewestY, mostY, true),
                                    BitsFor(0, advance, true)}));
        EXPECT_EQ(std::vector<int>({font.Header(9), font.Header(10), font.SignedHeader(11),
                                    font.SignedHeader(12)}),
                  std::vector<int>({right - left, top - bottom, left, bottom}));
        const auto ascent = [&](char32_t code) {
            const ReferenceGlyph glyph = reference.Glyph(code);
            return inSet(code) ? glyph.top : reference.Ascent();
        };
        const auto descent = [&](char32_t code) {
            const ReferenceGlyph glyph = reference.Glyph(code);
            return inSet(code) ? glyph.top - glyph.height : -reference.Descent();
        };
        EXPECT_EQ(std::vector<int>({font.SignedHeader(13), font.SignedHeader(14),
                                    font.SignedHeader(15), font.SignedHeader(16)}),
                  std::vector<int>({ascent('A'), descent('g'), ascent('('), descent('(')}));
    }
}

TEST(U8g2FontConvert, ForU8g2WritesTheU8g2Format)
{
    const std::vector<std::string> common = {"--font", kDejaVu, "--size", "10", "--name", "f"};
    std::vector<std::string> byTarget = common;
    byTarget.insert(byTarget.end(), {"--for", "u8g2"});
    std::vector<std::string> byFormat = common;
    byFormat.insert(byFormat.end(), {"--font-format", "u8g2"});
    const ProgramResult target = RunProgram(kConvert, byTarget);
    const ProgramResult format = RunProgram(kConvert, byFormat);
    ASSERT_EQ(target.exitStatus, 0) << target.err;
    EXPECT_EQ(target.out, format.out);
    EXPECT_EQ(target.out.rfind("// LCD font DejaVuSans.ttf, 10 px, u8g2, characters 0x20-0x7E\n"
                               "const uint8_t f[] U8G2_FONT_SECTION(\"f\") = {\n",
                               0),
              0u)
        << target.out;
}

TEST(U8g2FontConvert, WhatTheFormatCannotHoldIsRefusedByName)
{
    const std::string folder = MakeTemporaryFolder();
    std::vector<std::string> checkerboard(64, std::string(64, '.'));
    for (int y = 0; y < 64; ++y)
        for (int x = y % 2; x < 64; x += 2)
            checkerboard[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    const std::vector<std::string> dot = {"#"};
    const std::string kCells = " (--font-format cells has no such limit)";
    struct Case {
        std::vector<BdfGlyph> glyphs;
        std::string message;
    };
    const Case cases[] = {
        {{{0x41, 8, 0, 0, dot}, {0x1F600, 8, 0, 0, dot}},
         "the u8g2 format indexes characters up to U+FFFF, not U+1F600 (--font-format cells has "
         "no such limit)"},
        {{{0x41, 8, 0, 0, std::vector<std::string>(128, "#")}},
         "glyph U+0041 is 128 pixels high, past the u8g2 format's 127" + kCells},
        {{{0x41, 128, 0, 0, dot}},
         "glyph U+0041 advances 128 pixels, past the u8g2 format's 127" + kCells},
        {{{0x42, 8, 0, -129, dot}},
         "glyph U+0042 lies 0 pixels right and -129 up from the pen, past the u8g2 format's -128 "
         "to 127" +
             kCells},
        {{{0x43, 64, 0, 0, checkerboard}},
         "glyph U+0043 takes 297 bytes in the u8g2 format, past the 255 of a glyph's record" +
             kCells},
        {{{0x41, 8, -100, 0, dot}, {0x42, 8, 100, 0, {std::string(140, '#')}}},
         "the glyphs together span 340 x 1 pixels, past the u8g2 format's font box of 255 x 255" +
             kCells},
        {{{0x20, 8, 0, 0, {}}, {0x41, 8, 0, 0, {}}},
         "at 13 px no glyph of the set has a pixel for the u8g2 format to hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string font = folder + "/test.bdf";
        WriteFile(font, BdfFont(13, 11, 2, c.glyphs));
        std::string chars;
        for (const BdfGlyph& glyph : c.glyphs)
            chars += (chars.empty() ? "" : ",") + std::to_string(glyph.code);
        const std::string output = folder + "/font.h";
        const ProgramResult result = RunProgram(
            kConvert, {"--font", font, "--chars", chars, "--font-format", "u8g2", "-o", output});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "lcdpage-convert: " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    std::filesystem::remove_all(folder);
}

} // namespace
