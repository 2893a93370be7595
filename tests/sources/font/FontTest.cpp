// The font loader: glyphs as FreeType renders them, the sizes a font is drawn at, the
// characters it lacks, and damaged files refused.
#include "sources/font/Font.h"
#include "base/Exception.h"
#include "tests/support/BdfWriter.h"
#include "tests/support/FreeTypeReference.h"
#include "tests/support/Refusal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The tests open both fonts at their installed system paths, and several expectations rest on what
// these two files hold, such as the single 13 px size of the one and the width of U+01C4 in the
// other.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kFixed = "/usr/share/fonts/X11/misc/6x13.pcf.gz";

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Stream buffer iterators take the bytes as they are, where formatted reading would skip
// whitespace. The empty braces stand for the end-of-stream iterator. A file that cannot be opened
// gives an empty vector, not an error.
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
// Built from kGlyphs, so it must stay below it: globals in one source file are initialised in the
// order they are defined. The numbers are the size, ascent and descent that the first test expects
// back.
const std::string kBdf = BdfFont(8, 6, 2, kGlyphs);

// Takes the characters in the notation of ParseCharacterSet and always loads kBdf. The name
// test.bdf is what refusals show, so tests that compare whole messages depend on it.
Font LoadBdf(const std::string& characters, FontOptions options = {})
{
    const std::vector<std::uint8_t> bytes = Bytes(kBdf);
    return LoadFontFromBytes(bytes, "test.bdf", ParseCharacterSet(characters), options);
}

// Turns a glyph into the same picture of '#' and '.' that kGlyphs and the reference renderer use,
// so that a failed comparison prints both shapes. A glyph of height 0 gives no rows.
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
    // The codes ascend just as kGlyphs does, which lets the loop below use one index for both
    // lists.
    const Font font = LoadBdf("0x2E,0x41,0x67");
    EXPECT_EQ(font.size, 8);
    EXPECT_EQ(font.ascent, 6);
    EXPECT_EQ(font.descent, 2);
    ASSERT_EQ(font.glyphs.size(), 3u);
    for (std::size_t i = 0; i < kGlyphs.size(); ++i) {
        SCOPED_TRACE(static_cast<char>(kGlyphs[i].code));
        const Glyph& glyph = font.glyphs[i];
        EXPECT_EQ(glyph.code, kGlyphs[i].code);
        EXPECT_EQ(Rows(glyph), kGlyphs[i].rows);
        EXPECT_EQ(glyph.left, kGlyphs[i].left);
        // The top is counted upwards from the baseline, while the BDF gives the bottom edge. For
        // 'g' that is -2 + 6 rows = 4, and for 'A' it is 0 + 6 = 6.
        EXPECT_EQ(glyph.top, kGlyphs[i].bottom + static_cast<int>(kGlyphs[i].rows.size()));
        EXPECT_EQ(glyph.advance, kGlyphs[i].advance);
    }
}

TEST(Font, ThresholdKeepsABitmapFontsInkWhateverItsValue)
{
    // A bitmap font's pixel is either inked or not, with no grey between, so a low, a middle and a
    // high threshold must all leave the same rows.
    for (const int threshold : {1, 128, 255}) {
        FontOptions options;
        options.threshold = threshold;
        EXPECT_EQ(Rows(LoadBdf("0x41", options).glyphs.front()), kGlyphs[1].rows) << threshold;
    }
}

TEST(Font, SizesAFontIsDrawnAt)
{
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::int32_t> size;
        // Empty when it loads at expectedSize.
        std::string refusal;
        // Left at 0 in the cases that are refused, where it is not compared because loading throws
        // first.
        std::int32_t expectedSize = 0;
    };
    const Case cases[] = {
        {"scalable at the size asked", kDejaVu, 12, "", 12},
        {"scalable without a size", kDejaVu, {}, "font is a scalable font: it needs a size"},
        {"bitmap at its only size unasked", kFixed, {}, "", 13},
        {"bitmap at its own size", kFixed, 13, "", 13},
        {"bitmap at a size it lacks", kFixed, 12,
         "font is a bitmap font without the size 12 px: it has 13 px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontOptions options;
        options.size = c.size;
        // Either way out is checked against the same field. A font that loads though a refusal was
        // expected fails on the empty string, and an unexpected refusal fails in the handler,
        // where its message meets an empty one.
        try {
            // The second argument is the name that messages use in place of the path, which is why
            // the expected refusals begin with "font".
            const Font font = LoadFont(c.file, "font", ParseCharacterSet("65"), options);
            EXPECT_EQ(c.refusal, "");
            EXPECT_EQ(font.size, c.expectedSize);
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.refusal);
        }
    }
}

// A set of thousands of glyphs, which several threads draw: each glyph is FreeType's own, in
// the set's order, monochrome and antialiased alike.
TEST(Font, ALargeSetIsDrawnGlyphForGlyphAsFreeTypeDrawsIt)
{
    struct Case {
        std::int32_t size;
        std::optional<std::int32_t> threshold;
    };
    // The range holds 0x2500 - 0x20 = 9440 code points. The font lacks some of them, so the loader
    // is told to skip those and the reference is asked which ones exist.
    const CharacterSet characters = ParseCharacterSet("0x20-0x24FF");
    for (const Case& c : {Case{13, {}}, Case{31, 128}}) {
        SCOPED_TRACE(c.size);
        FontOptions options;
        options.size = c.size;
        options.threshold = c.threshold;
        options.skipMissing = true;
        const Font font = LoadFont(kDejaVu, "font", characters, options);
        const ReferenceFont reference(kDejaVu, c.size);
        // The expected order is that of walking the set itself. Comparing index by index therefore
        // catches glyphs that come back in the order threads finished them.
        std::vector<char32_t> codes;
        for (const char32_t code : characters)
            if (reference.Has(code))
                codes.push_back(code);
        // Keeps the test meaningful: with a smaller installed font it would still pass, but
        // without the large set it is about.
        ASSERT_GT(codes.size(), 2000u);
        ASSERT_EQ(font.glyphs.size(), codes.size());
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const Glyph& glyph = font.glyphs[i];
            const ReferenceGlyph expected = reference.Glyph(codes[i], c.threshold);
            ASSERT_EQ(glyph.code, codes[i]);
            // The measures are compared together and before the pixels, so a misplaced glyph is
            // reported as such. ASSERT ends the test at the first difference instead of printing
            // thousands.
            ASSERT_EQ(std::tuple(glyph.width, glyph.height, glyph.left, glyph.top, glyph.advance),
                      std::tuple(expected.width, expected.height, expected.left, expected.top,
                                 expected.advance))
                << CodePointName(codes[i]);
            ASSERT_EQ(Rows(glyph), expected.rows) << CodePointName(codes[i]);
        }
    }
}

// At 200 px, U+01C4 (the letter DZ with caron) is the first of DejaVu Sans' characters to
// advance past 255 pixels, and others after it do too: a set that several threads draw is
// refused for the first, as that character alone is, and the set before it is drawn.
TEST(Font, ALargeSetIsRefusedForItsFirstGlyphPastTheLimits)
{
    FontOptions options;
    options.size = 200;
    options.skipMissing = true;
    // Gives the message of the refusal, or "(loaded)" when nothing was thrown, so that both
    // outcomes can be compared as text.
    const auto refusal = [&](const char* characters) {
        return RefusalOf(
            [&] { LoadFont(kDejaVu, "font", ParseCharacterSet(characters), options); });
    };
    const std::string whole = refusal("0x20-0x1FFF");
    EXPECT_THAT(whole, StartsWith("glyph U+01C4 of font "));
    // The large set must give the very text that the single character gives. A message that
    // depended on which thread failed first would differ here, since later characters in the range
    // are too wide as well.
    EXPECT_EQ(whole, refusal("0x1C4"));
    // Ends one code point before U+01C4 and loads, which proves that no earlier character passes
    // the limits.
    EXPECT_EQ(refusal("0x20-0x1C3"), "(loaded)");
}

TEST(Font, MissingCharactersAreRefusedOrLeftOut)
{
    EXPECT_THAT(RefusalOf([] { LoadBdf("0x41,0x42"); }),
                "test.bdf lacks 1 of the 2 characters: U+0042");
    // The range has 32 characters and the font has only 'A' of them, so 31 are missing. The
    // message names the first ten and counts the other 31 - 10 = 21.
    EXPECT_THAT(RefusalOf([] { LoadBdf("0x41-0x60"); }),
                testing::EndsWith("lacks 31 of the 32 characters: U+0042, U+0043, U+0044, U+0045, "
                                  "U+0046, U+0047, U+0048, U+0049, U+004A, U+004B and 21 more"));
    FontOptions skip;
    skip.skipMissing = true;
    // Of the five characters asked for, 'A' and 'g' exist. The other three must be listed as
    // missing, in the set's order, and take no place among the glyphs.
    const Font font = LoadBdf("0x41-0x43,0x67,0x1F600", skip);
    ASSERT_EQ(font.glyphs.size(), 2u);
    EXPECT_EQ(font.glyphs[1].code, U'g');
    EXPECT_EQ(font.missing, (std::vector<char32_t>{0x42, 0x43, 0x1F600}));
    // Skipping has a limit: when nothing at all is left to draw, the font is refused even with
    // skipMissing set.
    EXPECT_EQ(RefusalOf([&] { LoadBdf("0x42", skip); }),
              "test.bdf has none of the characters asked for");
}

TEST(Font, FilesThatAreNoFontAreRefusedByName)
{
    const std::vector<std::uint8_t> text = Bytes("just some text, not a font\n");
    EXPECT_THAT(
        RefusalOf([&] { LoadFontFromBytes(text, "notes.txt", ParseCharacterSet("65"), {}); }),
        StartsWith("unsupported font file: notes.txt ("));
    // The message carries the given name and the system's reason, but not the path that was tried.
    EXPECT_THAT(RefusalOf([] { LoadFont("/nonexistent/font.ttf", "font.ttf", {65}, {}); }),
                "cannot open font file font.ttf: No such file or directory");
}

// A BDF font of one header and the given glyphs' lines, with a depth of SIZE's.
std::string HandMadeBdf(const std::string& glyphs, const std::string& chars = "1",
                        const std::string& size = "SIZE 8 75 75")
{
    return "STARTFONT 2.1\nFONT -t-t-medium-r-normal--8-80-75-75-c-80-iso10646-1\n" + size +
           "\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nCHARSET_REGISTRY \"ISO10646\"\n"
           "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS " +
           chars + "\n" + glyphs + "ENDFONT\n";
}

std::string GlyphA(const std::string& box, const std::string& bitmap)
{
    return "STARTCHAR A\nENCODING 65\nDWIDTH 5 0\nBBX " + box + "\n" + bitmap + "ENDCHAR\n";
}

TEST(Font, HostileBdfFontsAreRefusedBeforeFreeTypeDrawsThem)
{
    struct Case {
        const char* name;
        std::string bdf;
        // Empty when the font loads.
        std::string refusal;
    };
    const std::string damaged = "damaged font file: t.bdf (";
    // Each case has one defect, and its message shows which check comes first. A box of 4096 x 200
    // needs 512 bytes a row, 102400 in all and over 64 KB, and is refused for that although its
    // rows are too few as well. Four pixels at one bit fit in two digits, so F0F0 is too wide,
    // while eight pixels at two bits need all four digits of FFFF.
    const Case cases[] = {
        {"no bitmap", HandMadeBdf(GlyphA("4 6 0 0", "")), damaged + "glyph 65 has no bitmap)"},
        {"no bitmap, unencoded",
         HandMadeBdf("STARTCHAR x\nENCODING -1\nBBX 4 6 0 0\nENDCHAR\n" +
                         GlyphA("1 1 0 0", "BITMAP\n80\n"),
                     "2"),
         damaged + "the unencoded glyph on line 10 has no bitmap)"},
        {"no box", HandMadeBdf(GlyphA("", "BITMAP\n80\n")),
         damaged + "glyph 65 has a BBX that is not four whole numbers)"},
        {"bitmap before the box",
         HandMadeBdf("STARTCHAR A\nENCODING 65\nBITMAP\nBBX 1 1 0 0\nENDCHAR\n"),
         damaged + "glyph 65 has no BBX before its bitmap)"},
        {"fewer rows", HandMadeBdf(GlyphA("4 3 0 0", "BITMAP\nF0\nF0\n")),
         damaged + "glyph 65 has 2 bitmap rows for a box 3 pixels high)"},
        {"more rows", HandMadeBdf(GlyphA("4 2 0 0", "BITMAP\nF0\nF0\nF0\n")),
         damaged + "glyph 65 has 3 bitmap rows for a box 2 pixels high)"},
        {"a row wider than the box", HandMadeBdf(GlyphA("4 1 0 0", "BITMAP\nF0F0\n")),
         damaged + "glyph 65 has a bitmap row of 4 digits, wider than its box of 4 pixels)"},
        {"a row that is no number", HandMadeBdf(GlyphA("4 1 0 0", "BITMAP\nG0\n")),
         damaged + "glyph 65 has a bitmap row that is not hexadecimal (line 15))"},
        {"negative width", HandMadeBdf(GlyphA("-4 1 0 0", "BITMAP\nF0\n")),
         damaged + "glyph 65 has a box of -4 x 1 pixels)"},
        {"wider than FreeType reads", HandMadeBdf(GlyphA("70000 1 0 0", "BITMAP\nF0\n")),
         damaged + "glyph 65 has a box of 70000 x 1 pixels, more than FreeType reads (65535 a "
                   "side))"},
        {"a bitmap over 64 KB", HandMadeBdf(GlyphA("4096 200 0 0", "BITMAP\nF0\n")),
         damaged + "glyph 65 has a box of 4096 x 200 pixels, more than FreeType holds of a glyph "
                   "(64 KB))"},
        {"a size past 64 bits", HandMadeBdf(GlyphA("99999999999999999999 1 0 0", "BITMAP\nF0\n")),
         damaged + "glyph 65 has a BBX that is not four whole numbers)"},
        {"a box far from its origin", HandMadeBdf(GlyphA("1 1 40000 0", "BITMAP\n80\n")),
         damaged + "glyph 65 has its box 40000 pixels from its origin, more than 32767)"},
        {"no ENDCHAR", HandMadeBdf("STARTCHAR A\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\n"),
         damaged + "glyph 65 has no ENDCHAR)"},
        {"no ENCODING", HandMadeBdf("STARTCHAR A\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n"),
         damaged + "the glyph on line 10 has no ENCODING before its other lines)"},
        {"fewer glyphs than CHARS", HandMadeBdf(GlyphA("1 1 0 0", "BITMAP\n80\n"), "2"),
         damaged + "CHARS says 2 glyphs, it has 1)"},
        {"no CHARS", HandMadeBdf(GlyphA("1 1 0 0", "BITMAP\n80\n"), "x"),
         damaged + "its CHARS is not a number of glyphs)"},
        {"an odd depth", HandMadeBdf(GlyphA("1 1 0 0", "BITMAP\n80\n"), "1", "SIZE 8 75 75 3"),
         damaged + "its SIZE gives 3 bits a pixel, not 1, 2, 4 or 8)"},
        // Rows are as wide as two bits a pixel make them.
        {"two bits a pixel",
         HandMadeBdf(GlyphA("8 1 0 0", "BITMAP\nFFFF\n"), "1", "SIZE 8 75 75 2"), ""},
        {"an empty glyph without a bitmap", HandMadeBdf(GlyphA("0 0 0 0", "")), ""},
        {"an empty glyph with an empty bitmap", HandMadeBdf(GlyphA("5 0 0 0", "BITMAP\n")), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = Bytes(c.bdf);
        EXPECT_EQ(RefusalOf([&] { LoadFontFromBytes(bytes, "t.bdf", {U'A'}, {}); }),
                  c.refusal.empty() ? "(loaded)" : c.refusal);
    }
    // Loading is not enough for an empty glyph: it must still move the pen by the 5 pixels of its
    // DWIDTH, as a space does.
    const std::vector<std::uint8_t> empty = Bytes(HandMadeBdf(GlyphA("0 0 0 0", "")));
    const Font font = LoadFontFromBytes(empty, "t.bdf", {U'A'}, {});
    ASSERT_EQ(font.glyphs.size(), 1u);
    EXPECT_EQ(font.glyphs[0].width, 0);
    EXPECT_EQ(font.glyphs[0].advance, 5);
}

// A font whose glyphs FreeType would hold in more than the budget is refused before
// FreeType opens it; so is a gzip-compressed file that inflates past it.
TEST(Font, FontsBeyondTheMemoryBudgetAreRefused)
{
    // 64 glyphs of 2048 x 255 pixels: 4 MB in FreeType from a file of 40 KB.
    std::string bitmap = "BITMAP\n";
    // One digit a row keeps the file small, while the box makes FreeType hold 2048 / 8 = 256 bytes
    // a row. With 255 rows that is 65280 bytes, just under the 64 KB above which a single glyph is
    // refused, so it is the sum over the glyphs that counts here.
    for (int row = 0; row < 255; ++row)
        bitmap += "F\n";
    // The small 'A' is the only character the test asks for. The wide glyphs count against the
    // budget all the same, because FreeType reads the whole font when it opens it.
    std::string glyphs = GlyphA("1 1 0 0", "BITMAP\n80\n");
    for (int code = 0x100; code < 0x140; ++code)
        glyphs += "STARTCHAR g\nENCODING " + std::to_string(code) + "\nBBX 2048 255 0 0\n" +
                  bitmap + "ENDCHAR\n";
    // The 65 must match the glyphs written, 'A' and the 64 codes from 0x100 to 0x13F, or the font
    // would be refused as damaged instead.
    const std::vector<std::uint8_t> wide = Bytes(HandMadeBdf(glyphs, "65"));
    // 67108864 bytes are 64 MB of zeros, which compress to a small fraction of that, so the file
    // itself is far below the limit it inflates past.
    std::FILE* gzip = ::popen("head -c 67108864 /dev/zero | gzip -c", "r");
    ASSERT_NE(gzip, nullptr);
    std::vector<std::uint8_t> zeros;
    // The variable is an int so that a byte of 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(gzip)) != EOF;)
        zeros.push_back(static_cast<std::uint8_t>(c));
    // The status is that of gzip, the last command of the pipe. Without this check a failed
    // command could pass for a short file.
    ASSERT_EQ(::pclose(gzip), 0);
    // What is held at least: the glyphs' bitmaps, the inflated file; and at most, so that
    // the figure is no made-up one.
    struct Case {
        const char* name;
        // Refers to the vectors above instead of copying them; they outlive the cases.
        const std::vector<std::uint8_t>& bytes;
        std::uint64_t limit;
        std::uint64_t least;
        std::uint64_t most;
    };
    // The figures are megabytes: the limit set, then the least and the most that the message may
    // say is needed.
    const Case cases[] = {
        {"BDF glyphs", wide, 2, 4, 16},
        {"gzip", zeros, 16, 64, 70},
    };
    const std::regex refusal("t\\.bdf: loading the font needs ([0-9]+) MB of memory, more than "
                             "the limit of ([0-9]+) MB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontOptions options;
        options.memory.bytes = c.limit << 20;
        const std::string message =
            RefusalOf([&] { LoadFontFromBytes(c.bytes, "t.bdf", {U'A'}, options); });
        // The match points into the message, which is why that is kept in a variable of its own
        // and not passed as a temporary.
        std::smatch match;
        ASSERT_TRUE(std::regex_match(message, match, refusal)) << message;
        EXPECT_GE(std::stoull(match[1]), c.least);
        EXPECT_LE(std::stoull(match[1]), c.most);
        EXPECT_EQ(std::stoull(match[2]), c.limit);
    }
    // The same font loads under a larger limit, which shows that the budget alone was the reason
    // for refusing it.
    FontOptions enough;
    enough.memory.bytes = std::uint64_t{16} << 20;
    EXPECT_EQ(LoadFontFromBytes(wide, "t.bdf", {U'A'}, enough).glyphs.size(), 1u);
}

// DejaVu Sans with an em of 16 units and a line of one unit: its outlines are a hundred
// times their em, and its line does not tell.
std::vector<std::uint8_t> TinyEmFont()
{
    std::vector<std::uint8_t> bytes = ReadBytes(kDejaVu);
    // Numbers in a TrueType file are big-endian, so the high byte goes first, whatever the
    // machine's own order.
    const auto put = [&](std::size_t at, int value) {
        bytes[at] = static_cast<std::uint8_t>(value >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(value);
    };
    const auto number = [&](std::size_t at) {
        return std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
               std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    // The table directory follows a 12-byte header, with 16 bytes a record. The number of tables
    // is the 16-bit value at offset 4, which is the low half of the 32 bits read at offset 2,
    // hence the mask.
    for (std::size_t record = 12; record < 12 + 16 * (number(2) & 0xFFFF); record += 16) {
        const std::string tag(bytes.begin() + record, bytes.begin() + record + 4);
        // A record gives its table's offset from the start of the file, so it can index the bytes
        // directly.
        const std::size_t table = number(record + 8);
        if (tag == "head")
            put(table + 18, 16);
        // hhea's ascender, descender and line gap; OS/2's typographic ones and Windows'.
        for (const std::size_t field : {4, 6, 8})
            if (tag == "hhea")
                put(table + field, field == 4);
        // The two ascents become 1 and the rest 0, as in hhea. All three sets are changed so that
        // the line is one unit high whichever of them is read.
        for (const std::size_t field : {68, 70, 72, 74, 76})
            if (tag == "OS/2")
                put(table + field, field == 68 || field == 74);
    }
    return bytes;
}

TEST(Font, OutlinesFarLargerThanTheirEmAreRefusedBeforeTheyAreDrawn)
{
    const std::vector<std::uint8_t> bytes = TinyEmFont();
    FontOptions options;
    // With 16 units to the em, an outline 1600 units high comes to 1600 / 16 x 255 = 25500 pixels,
    // which is why the message is expected to show five digits a side.
    options.size = 255;
    options.threshold = 128;
    // ru_maxrss is the peak of resident memory, in kilobytes on Linux, and it never falls. The
    // font's bytes are made before the first reading so that they do not count as growth; the
    // bound below is thus 64 MB.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const std::string refusal =
        RefusalOf([&] { LoadFontFromBytes(bytes, "tiny.ttf", {U'A'}, options); });
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_TRUE(std::regex_match(
        refusal,
        std::regex(
            "glyph U\\+0041 of tiny\\.ttf is [0-9]{5} x [0-9]{5} pixels, more than 255 x 255")))
        << refusal;
    // Drawn, its bitmap would take half a gigabyte.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}

// Every cut must be refused as damaged (or, when too little is left to tell the format,
// as no font), never read, crash or hang.
void ExpectPrefixesRefused(const std::vector<std::uint8_t>& bytes,
                           const std::vector<std::size_t>& cuts, const FontOptions& options)
{
    const CharacterSet ascii = ParseCharacterSet("32-126");
    for (const std::size_t cut : cuts) {
        // A view of the first bytes, without a copy. A cut may be 0, which gives an empty file,
        // but must not exceed the size.
        const std::span<const std::uint8_t> prefix(bytes.data(), cut);
        const std::string refusal =
            RefusalOf([&] { LoadFontFromBytes(prefix, "cut", ascii, options); });
        // A prefix that loads gives "(loaded)", which starts with neither text, so it fails here
        // just as a wrong message does.
        EXPECT_TRUE(refusal.starts_with("damaged font file: cut") ||
                    refusal.starts_with("unsupported font file: cut ("))
            << "cut at " << cut << " of " << bytes.size() << ": " << refusal;
    }
    // The whole file must load with the same characters and options. Otherwise the cuts might have
    // been refused for some reason other than being cut.
    EXPECT_NO_THROW(LoadFontFromBytes(bytes, "whole", ascii, options));
}

// Runs from 0 to size - 1, so the whole file is left out, as it is the one length that must load.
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
    // The minimum keeps the cuts inside a file shorter than the head. The spaced cuts below need a
    // size of at least head, since the subtraction is unsigned.
    std::vector<std::size_t> cuts = EveryPrefix(std::min(size, head));
    // Multiplying before dividing keeps the spacing even. For a size of 1512, a head of 512 and
    // 200 steps, the cuts run from 512 + 1000 x 1 / 200 = 517 to 1507, and stay short of the whole
    // file because k stops before spaced.
    for (std::size_t k = 1; k < spaced; ++k)
        cuts.push_back(head + (size - head) * k / spaced);
    return cuts;
}

TEST(Font, EveryPrefixOfABdfFontIsRefused)
{
    std::vector<BdfGlyph> glyphs;
    // Covers codes 32 to 126, the very set ExpectPrefixesRefused asks for; with one missing, the
    // whole font would be refused too.
    for (char32_t code = 32; code < 127; ++code)
        glyphs.push_back({code, 4, 0, 0, {"#.#", ".#.", "#.#"}});
    const std::vector<std::uint8_t> bytes = Bytes(BdfFont(8, 6, 2, glyphs));
    ExpectPrefixesRefused(bytes, EveryPrefix(bytes.size()), {});
}

TEST(Font, CutPcfFontsAreRefused)
{
    // The compressed file as Debian installs it, and the PCF inside it.
    const std::vector<std::uint8_t> compressed = ReadBytes(kFixed);
    // These cuts end the gzip stream early, while those further down cut the PCF data itself, so
    // both layers are tested.
    ExpectPrefixesRefused(compressed, Cuts(compressed.size(), 512, 200), {});
    std::FILE* gunzip = ::popen(("gzip -dc " + kFixed).c_str(), "r");
    ASSERT_NE(gunzip, nullptr);
    std::vector<std::uint8_t> pcf;
    for (int c; (c = std::fgetc(gunzip)) != EOF;)
        pcf.push_back(static_cast<std::uint8_t>(c));
    ASSERT_EQ(::pclose(gunzip), 0);
    ExpectPrefixesRefused(pcf, Cuts(pcf.size(), 2048, 400), {});
}

TEST(Font, CutTrueTypeFontsAreRefused)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(kDejaVu);
    FontOptions options;
    // A scalable font needs a size. Without one, even the whole file would be refused.
    options.size = 12;
    ExpectPrefixesRefused(bytes, Cuts(bytes.size(), 1024, 400), options);
}

} // namespace
