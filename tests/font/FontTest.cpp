// The font loader: glyphs as FreeType renders them, the sizes a font is drawn at, the
// characters it lacks, and damaged files refused.
#include "font/Font.h"
#include "base/Exception.h"
#include "tests/support/BdfWriter.h"
#include "tests/support/Refusal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Both tests' fonts come from the system they run on. The expected sizes rest on the second one
// having 13 px as its only size.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kFixed = "/usr/share/fonts/X11/misc/6x13.pcf.gz";

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Reads to the end of the file; one that can't be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An 8 px font: 'A' fills its box, 'g' hangs below the baseline, '.' lies right of its pen.
const std::vector<BdfGlyph> kGlyphs = {
    {U'.', 3, 1, 0, {"#"}},
    {U'A', 5, 0, 0, {".##.", "#..#", "####", "#..#", "#..#", "#..#"}},
    {U'g', 5, 0, -2, {".###", "#..#", "#..#", ".###", "...#", "###."}},
};
// Has to stay below kGlyphs, since objects of one source file are initialized in the order they
// are written. The numbers come back as size 8, ascent 6 and descent 2.
const std::string kBdf = BdfFont(8, 6, 2, kGlyphs);

// The name "test.bdf" is what the refusals quote.
Font LoadBdf(const std::string& characters, FontOptions options = {})
{
    const std::vector<std::uint8_t> bytes = Bytes(kBdf);
    return LoadFontFromBytes(bytes, "test.bdf", ParseCharacterSet(characters), options);
}

// Draws a glyph in the notation of BdfGlyph's rows, so that the two can be compared directly.
std::vector<std::string> Rows(const Glyph& glyph)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < glyph.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < glyph.width; ++x)
            row += glyph.Black(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(Font, BitmapGlyphsKeepTheirPixelsPlaceAndAdvance)
{
    const Font font = LoadBdf("0x2E,0x41,0x67");
    EXPECT_EQ(font.size, 8);
    EXPECT_EQ(font.ascent, 6);
    EXPECT_EQ(font.descent, 2);
    // Fatal, because the loop below indexes the glyphs. They are paired by position, which works
    // as kGlyphs and the characters asked for are both in ascending order.
    ASSERT_EQ(font.glyphs.size(), 3u);
    for (std::size_t i = 0; i < kGlyphs.size(); ++i) {
        SCOPED_TRACE(static_cast<char>(kGlyphs[i].code));
        const Glyph& glyph = font.glyphs[i];
        EXPECT_EQ(glyph.code, kGlyphs[i].code);
        EXPECT_EQ(Rows(glyph), kGlyphs[i].rows);
        EXPECT_EQ(glyph.left, kGlyphs[i].left);
        // The top is measured up from the baseline: 'g' starts at -2 and has 6 rows, so its top is
        // 4, while 'A' starts at 0 and reaches 6.
        EXPECT_EQ(glyph.top, kGlyphs[i].bottom + static_cast<int>(kGlyphs[i].rows.size()));
        EXPECT_EQ(glyph.advance, kGlyphs[i].advance);
    }
}

TEST(Font, ThresholdKeepsABitmapFontsInkWhateverItsValue)
{
    for (const int threshold : {1, 128, 255}) {
        FontOptions options;
        options.threshold = threshold;
        EXPECT_EQ(Rows(LoadBdf("0x41", options).glyphs.front()), kGlyphs[1].rows) << threshold;
    }
}

// One table serves both outcomes. A load that should have been refused fails on the non-empty
// refusal, and a refusal that should have been a load fails because its message isn't empty.
TEST(Font, SizesAFontIsDrawnAt)
{
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::int32_t> size;
        // Empty when it loads at expectedSize.
        std::string refusal;
        std::int32_t expectedSize = 0;
    };
    const Case cases[] = {
        {"scalable at the size asked", kDejaVu, 12, "", 12},
        {"scalable without a size", kDejaVu, {}, "font is a scalable font: --size is required"},
        {"bitmap at its only size unasked", kFixed, {}, "", 13},
        {"bitmap at its own size", kFixed, 13, "", 13},
        {"bitmap at a size it lacks", kFixed, 12,
         "font is a bitmap font without the size 12 px (it has 13 px)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontOptions options;
        options.size = c.size;
        try {
            const Font font = LoadFont(c.file, "font", ParseCharacterSet("65"), options);
            EXPECT_EQ(c.refusal, "");
            EXPECT_EQ(font.size, c.expectedSize);
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.refusal);
        }
    }
}

TEST(Font, MissingCharactersAreRefusedOrLeftOut)
{
    EXPECT_THAT(RefusalOf([] { LoadBdf("0x41,0x42"); }),
                "test.bdf lacks 1 of the 2 characters: U+0042 (--skip-missing leaves them out)");
    // The range includes both ends, so it holds 32 codes, of which the font has only U+0041. The
    // message names the first ten of the 31 missing and counts the other 21.
    EXPECT_THAT(RefusalOf([] { LoadBdf("0x41-0x60"); }),
                HasSubstr("lacks 31 of the 32 characters: U+0042, U+0043, U+0044, U+0045, U+0046, "
                          "U+0047, U+0048, U+0049, U+004A, U+004B and 21 more ("));
    FontOptions skip;
    skip.skipMissing = true;
    // Of five characters asked for, 'A' and 'g' remain, and the other three are reported in order.
    // U+1F600 is there as a code that doesn't fit in 16 bits.
    const Font font = LoadBdf("0x41-0x43,0x67,0x1F600", skip);
    ASSERT_EQ(font.glyphs.size(), 2u);
    EXPECT_EQ(font.glyphs[1].code, U'g');
    EXPECT_EQ(font.missing, (std::vector<char32_t>{0x42, 0x43, 0x1F600}));
    // Skipping doesn't go as far as a font with no glyphs: that is still refused.
    EXPECT_EQ(RefusalOf([&] { LoadBdf("0x42", skip); }),
              "test.bdf has none of the characters asked for");
}

TEST(Font, FilesThatAreNoFontAreRefusedByName)
{
    const std::vector<std::uint8_t> text = Bytes("just some text, not a font\n");
    EXPECT_THAT(
        RefusalOf([&] { LoadFontFromBytes(text, "notes.txt", ParseCharacterSet("65"), {}); }),
        StartsWith("unsupported font file: notes.txt ("));
    // The message quotes the name given as the second argument, not the path that was opened.
    EXPECT_THAT(RefusalOf([] { LoadFont("/nonexistent/font.ttf", "font.ttf", {65}, {}); }),
                "cannot open font file font.ttf: No such file or directory");
}

// Every cut must be refused as damaged (or, when too little is left to tell the format,
// as no font), never read, crash or hang.
void ExpectPrefixesRefused(const std::vector<std::uint8_t>& bytes,
                           const std::vector<std::size_t>& cuts, const FontOptions& options)
{
    const CharacterSet ascii = ParseCharacterSet("32-126");
    for (const std::size_t cut : cuts) {
        // A view of the first bytes of the same buffer; a cut of 0 gives an empty one.
        const std::span<const std::uint8_t> prefix(bytes.data(), cut);
        const std::string refusal =
            RefusalOf([&] { LoadFontFromBytes(prefix, "cut", ascii, options); });
        EXPECT_TRUE(refusal.starts_with("damaged font file: cut") ||
                    refusal.starts_with("unsupported font file: cut ("))
            << "cut at " << cut << " of " << bytes.size() << ": " << refusal;
    }
    // The whole file must load with the same characters and options, which shows that the refusals
    // above come from the cut and not from a missing character or size.
    EXPECT_NO_THROW(LoadFontFromBytes(bytes, "whole", ascii, options));
}

// Runs from 0 to size - 1; the full length is left out because it has to load.
std::vector<std::size_t> EveryPrefix(std::size_t size)
{
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut < size; ++cut)
        cuts.push_back(cut);
    return cuts;
}

// Every byte of the first part, where the headers and tables' directory lie, then
// evenly spaced cuts through the rest.
std::vector<std::size_t> Cuts(std::size_t size, std::size_t head, std::size_t spaced)
{
    std::vector<std::size_t> cuts = EveryPrefix(std::min(size, head));
    // For a file longer than head, k starts at 1 and stops before spaced, so these cuts lie
    // between head and the full size. With size 20512, head 512 and spaced 200 they are 612, 712
    // and so on to 20412.
    for (std::size_t k = 1; k < spaced; ++k)
        cuts.push_back(head + (size - head) * k / spaced);
    return cuts;
}

TEST(Font, EveryPrefixOfABdfFontIsRefused)
{
    // Covers codes 32 to 126, the same ones ExpectPrefixesRefused asks for, so the whole font
    // lacks none of them.
    std::vector<BdfGlyph> glyphs;
    for (char32_t code = 32; code < 127; ++code)
        glyphs.push_back({code, 4, 0, 0, {"#.#", ".#.", "#.#"}});
    const std::vector<std::uint8_t> bytes = Bytes(BdfFont(8, 6, 2, glyphs));
    ExpectPrefixesRefused(bytes, EveryPrefix(bytes.size()), {});
}

TEST(Font, CutPcfFontsAreRefused)
{
    // The compressed file as Debian installs it, and the PCF inside it.
    const std::vector<std::uint8_t> compressed = ReadBytes(kFixed);
    ExpectPrefixesRefused(compressed, Cuts(compressed.size(), 512, 200), {});
    // The -c option writes to standard output and leaves the installed file as it is.
    std::FILE* gunzip = ::popen(("gzip -dc " + kFixed).c_str(), "r");
    ASSERT_NE(gunzip, nullptr);
    std::vector<std::uint8_t> pcf;
    // An int holds EOF apart from the byte 0xFF; a char could end the loop at such a byte.
    for (int c; (c = std::fgetc(gunzip)) != EOF;)
        pcf.push_back(static_cast<std::uint8_t>(c));
    // The exit status is tested before the bytes are used, as a failed gzip may have written
    // nothing or only a part.
    ASSERT_EQ(::pclose(gunzip), 0);
    ExpectPrefixesRefused(pcf, Cuts(pcf.size(), 2048, 400), {});
}

TEST(Font, CutTrueTypeFontsAreRefused)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(kDejaVu);
    FontOptions options;
    // This font is scalable, so without a size even the whole file would be refused.
    options.size = 12;
    ExpectPrefixesRefused(bytes, Cuts(bytes.size(), 1024, 400), options);
}

} // namespace
