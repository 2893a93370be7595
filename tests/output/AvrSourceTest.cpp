/*
 * Runs GenerateSource, which turns a picture into lines of C source for an LCD, and compares the
 * lines with expected text. Generate collects them through the callback, so that tests can index
 * them: header lines, data, closing line. Several tests give the same picture both pixel by pixel
 * and packed, since either form must yield the same text. Refusals are tested with a counting
 * callback instead, because a refused picture must not have produced a line. FileNamePart, which
 * reduces a path to a printable name, is tested on its own.
 */
#include "output/AvrSource.h"

#include "base/Exception.h"
#include "tests/support/MemoryBitmap.h"
#include "tests/support/PackedBitmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// If GenerateSource throws, the collected lines are lost with the exception, so the refusal tests
// call it directly.
std::vector<std::string> Generate(const PictureBitmap& bitmap, std::string_view fileName,
                                  const SourceOptions& options = {})
{
    std::vector<std::string> lines;
    GenerateSource(
        bitmap, fileName, [&](const std::string& line) { lines.push_back(line); }, options);
    return lines;
}

// An ASSERT would not compile in a function that returns a value. A file that cannot be opened
// therefore records a failure and gives no lines, and the caller's comparison fails as well.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// Three columns: top pixel only, all black, bottom pixel only.
const std::vector<std::string> kLogoRows = {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"};

// Its page bytes are 0x01, 0xFF and 0x80: eight pixels of a column make one byte, the top pixel in
// bit 0.
MemoryBitmap Logo()
{
    return MemoryBitmap::FromRows(kLogoRows);
}

TEST(GenerateSource, LogoMatchesGoldenText)
{
    const auto golden = ReadLines(LCDPAGE_TEST_DATA "/golden/logo-3x8.c");
    const PackedBitmap oneIsBlack =
        PackedBitmap::FromRows(kLogoRows, {PackedBitmap::kWhite, PackedBitmap::kBlack});
    const PackedBitmap zeroIsBlack =
        PackedBitmap::FromRows(kLogoRows, {PackedBitmap::kBlack, PackedBitmap::kWhite}, 2);
    // Holds a reference, so the bitmaps must outlive the loop; that is why they are named
    // variables.
    struct Form {
        const char* name;
        const PictureBitmap& bitmap;
    };
    const MemoryBitmap logo = Logo();
    for (const Form form : {Form{"pixel by pixel", logo}, Form{"packed, 1 black", oneIsBlack},
                            Form{"packed, 0 black, padded rows", zeroIsBlack}}) {
        SCOPED_TRACE(form.name);
        EXPECT_EQ(Generate(form.bitmap, "/home/me/lcd/logo.bmp"), golden);
        EXPECT_EQ(Generate(form.bitmap, "/home/me/lcd/logo.bmp"), golden) << "a second run differs";
    }
}

TEST(GenerateSource, LineCountsAndDataLineLengths)
{
    struct Size {
        std::int32_t width, height;
    };
    for (const Size size : {Size{1, 8}, Size{1, 24}, Size{13, 8}, Size{3, 16}, Size{300, 64}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const auto lines = Generate(MemoryBitmap(size.width, size.height), "a.bmp");
        const std::size_t pages = static_cast<std::size_t>(size.height / 8);
        // Five header lines (comment, include, height, width, declaration), one line a page and
        // the closing line. A failure has to stop the test here, as the indices below rely on the
        // count.
        ASSERT_EQ(lines.size(), 5 + pages + 1);
        EXPECT_EQ(lines[2], "#define IMAGE_HEIGHT " + std::to_string(size.height));
        EXPECT_EQ(lines[3], "#define IMAGE_WIDTH " + std::to_string(size.width));
        for (std::size_t page = 0; page < pages; ++page) {
            const std::string& data = lines[5 + page];
            const bool last = page + 1 == pages;
            // An item such as 0x00 has 4 characters and the separator 2, which the last item
            // lacks: 13 columns give 13 * 6 - 2 = 76. Every page but the last adds a comma, making
            // 77.
            EXPECT_EQ(data.size(), static_cast<std::size_t>(size.width) * 6 - 2 + (last ? 0 : 1));
            EXPECT_EQ(data.back() == ',', !last) << data;
            EXPECT_EQ(data.find(",,"), std::string::npos);
            EXPECT_EQ(data.find(" ,"), std::string::npos);
        }
        EXPECT_EQ(lines.back(), "} ;");
    }
}

TEST(GenerateSource, OneColumnPictureHasOneItemPerLine)
{
    MemoryBitmap bitmap(1, 24);
    // Row 8 is the top of the second page, bit 0, so 0x01; row 23 is the bottom of the third, bit
    // 7, so 0x80.
    bitmap.Set(0, 8, MemoryBitmap::kBlack);
    bitmap.Set(0, 23, MemoryBitmap::kBlack);
    const auto lines = Generate(bitmap, "a.bmp");
    EXPECT_THAT(std::vector(lines.begin() + 5, lines.end() - 1),
                testing::ElementsAre("0x00,", "0x01,", "0x80"));
}

TEST(GenerateSource, ItemsAreUpperCaseHexWithLowerCasePrefix)
{
    MemoryBitmap bitmap(4, 8);
    // Each string is a column read downwards, character y being bit y. The third has bits 1, 3, 4,
    // 6 and 7: 2 + 8 + 16 + 64 + 128 = 218 = 0xDA.
    const char* columns[] = {"#.#.#.#.", ".#.#.#.#", ".#.##.##", "........"}; // 0x55 0xAA 0xDA 0x00
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 8; ++y)
            if (columns[x][y] == '#')
                bitmap.Set(x, y, MemoryBitmap::kBlack);
    EXPECT_EQ(Generate(bitmap, "a.bmp")[5], "0x55, 0xAA, 0xDA, 0x00");
}

TEST(GenerateSource, RefusedPictureWritesNoLine)
{
    struct Refused {
        const char* name;
        MemoryBitmap bitmap;
        const char* message;
    };
    // Each picture breaks one rule only: the colour one has a valid height, and the one of height
    // 12 is monochrome.
    const Refused cases[] = {
        {"colour", MemoryBitmap(8, 8, false), "Only monochrome images can be processed"},
        {"height 12", MemoryBitmap(8, 12), "Image height must be a multiple of 8"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        try {
            GenerateSource(c.bitmap, "a.bmp", [&](const std::string&) { ++calls; });
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // The picture must be checked before the first line is emitted; otherwise a caller writing
        // to a file would be left with a fragment.
        EXPECT_EQ(calls, 0);
    }
}

TEST(GenerateSource, StylesAndNamesChangeOnlyTheDeclarations)
{
    struct StyleCase {
        const char* name;
        SourceOptions options;
        // Only the const style does without the include line, as it uses neither PROGMEM nor
        // prog_uchar. The array keeps the name as given, while the two defines use it in upper
        // case.
        std::vector<std::string> header;
    };
    const std::vector<StyleCase> cases = {
        {"progmem",
         {{}, SourceStyle::Progmem, "image"},
         {"// LCD data for image logo.bmp", "#include <avr/pgmspace.h>", "#define IMAGE_HEIGHT 8",
          "#define IMAGE_WIDTH 3", "static const unsigned char image[] PROGMEM = {"}},
        {"const",
         {{}, SourceStyle::Const, "image"},
         {"// LCD data for image logo.bmp", "#define IMAGE_HEIGHT 8", "#define IMAGE_WIDTH 3",
          "static const unsigned char image[] = {"}},
        {"classic, named",
         {{}, SourceStyle::Classic, "splash_2"},
         {"// LCD data for image logo.bmp", "#include <avr/pgmspace.h>",
          "#define SPLASH_2_HEIGHT 8", "#define SPLASH_2_WIDTH 3",
          "static prog_uchar splash_2[] = {"}},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected = c.header;
        expected.insert(expected.end(), {"0x01, 0xFF, 0x80", "} ;"});
        EXPECT_EQ(Generate(Logo(), "/home/dev/logo.bmp", c.options), expected);
    }
}

TEST(FileNamePart, KeepsOnlyTheNameInUtf8AndNoLineBreaks)
{
    struct NameCase {
        const char* fileName;
        const char* expected;
    };
    // What follows the last '/' is kept, so a path ending in '/' gives an empty name. A replaced
    // character becomes one '?' however many bytes it has: the three bytes of U+2029 give one. In
    // malformed input each byte counts: E2 80 C2 85 is two stray bytes and then a whole U+0085,
    // hence three. Some literals are split before "b" because a hex escape would take that letter
    // as another digit.
    const NameCase cases[] = {
        {"logo.bmp", "logo.bmp"},
        // Only '/' separates folders: '\\' and ':' are a name's own.
        {"C:\\lcd\\logo.bmp", "C:\\lcd\\logo.bmp"},
        {"C:logo.bmp", "C:logo.bmp"},
        {"/home/dev/lcd/logo.bmp", "logo.bmp"},
        {"/home/dev/a\\b/c.bmp", "c.bmp"},
        {"/home/dev/a/b\\c.bmp", "b\\c.bmp"},
        {"pictures/", ""},
        {"/tmp/two\nlines.bmp", "two?lines.bmp"},
        {"/tmp/\r\t\x1f\x7f.bmp", "????.bmp"},
        {"/tmp/b\xc3\xa4r.bmp", "b\xc3\xa4r.bmp"},
        {"my logo (v2).bmp", "my logo (v2).bmp"},
        {"/tmp/a\xe2\x80\xa9"
         "b.bmp",
         "a?b.bmp"},
        {"/tmp/a\xe2\x80\xa8"
         "b.bmp",
         "a?b.bmp"},
        {"/tmp/a\xc2\x85"
         "b.bmp",
         "a?b.bmp"},
        {"/tmp/a\xef\xb7\x90"
         "b\xef\xb7\x91.bmp",
         "a?b?.bmp"},
        {"/tmp/\xe2\x80\xa9\xe2\x80\xa9.bmp", "??.bmp"},
        // Neighbours of those characters stay.
        {"/tmp/\xe2\x80\xaa\xe2\x80\xa7\xc2\x84\xc2\x86.bmp",
         "\xe2\x80\xaa\xe2\x80\xa7\xc2\x84\xc2\x86.bmp"},
        {"/tmp/\xef\xb7\x8f\xef\xb7\x92.bmp", "\xef\xb7\x8f\xef\xb7\x92.bmp"},
        {"/tmp/\xf0\x9f\x98\x80\xef\xbf\xbd\xf4\x8f\xbf\xbf.bmp",
         "\xf0\x9f\x98\x80\xef\xbf\xbd\xf4\x8f\xbf\xbf.bmp"},
        // Every byte that is not part of a UTF-8 character becomes one '?'.
        {"/tmp/caf\xe9.bmp", "caf?.bmp"},
        {"/tmp/\x85\xa9\xe2\x80", "????"},
        {"/tmp/\xe2\x80\xc2\x85", "???"},
        {"/tmp/\xe2\x80.bmp", "??.bmp"},
        {"/tmp/\xc0\xaf\xe0\x80\xaf.bmp", "?????.bmp"},
        {"/tmp/\xed\xa0\x80.bmp", "???.bmp"},
        {"/tmp/\xf4\x90\x80\x80\xf8\xff.bmp", "??????.bmp"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(FileNamePart(c.fileName), c.expected) << c.fileName;
}

// Five columns over two bands: column x has row x of the top band black and row 15 - x
// of the bottom one, so its page bytes are 1 << x and 0x80 >> x.
const std::vector<std::string> kStepsRows = {
    "#....", ".#...", "..#..", "...#.", "....#", ".....", ".....", ".....",
    ".....", ".....", ".....", "....#", "...#.", "..#..", ".#...", "#....",
};

// Nine columns, three rows: a row ends in a byte of which one bit is the picture's.
const std::vector<std::string> kWideRows = {"#.......#", ".........", "########."};

struct LayoutCase {
    const char* name;
    // A reference, so a case has to name rows that outlive it, such as the constants above, and
    // not a temporary.
    const std::vector<std::string>& rows;
    SourceOptions options;
    std::string widthLine;
    std::vector<std::string> art;
    std::vector<std::string> data;
};

// A chip width of 0 leaves the picture undivided, and a RAM width of 0 adds no filler columns.
SourceOptions Layout(SourceLayout layout, std::int32_t chipWidth = 0, std::int32_t ramWidth = 0,
                     std::int32_t offset = 0, bool art = false)
{
    SourceOptions options;
    options.layout = layout;
    options.chipWidth = chipWidth;
    options.ramWidth = ramWidth;
    options.offset = offset;
    options.art = art;
    return options;
}

std::vector<LayoutCase> LayoutCases()
{
    using enum SourceLayout;
    // With chips of 2, the five columns split into 2, 2 and 1, and all pages of one chip come
    // before the next chip. RAM width 8 with offset 2 puts 2 filler bytes before the 5 columns and
    // 8 - 2 - 5 = 1 after them, and the width define then gives the RAM's width. Rows and xbm
    // differ in bit order: a leftmost black pixel is 0x80 in rows and 0x01 in xbm. Nine columns
    // need two bytes a row.
    return {
        {"pages",
         kStepsRows,
         Layout(Pages),
         "5",
         {},
         {"0x01, 0x02, 0x04, 0x08, 0x10,", "0x80, 0x40, 0x20, 0x10, 0x08"}},
        {"columns", kLogoRows, Layout(Columns), "3", {}, {"0x01,", "0xFF,", "0x80"}},
        {"columns of two bands",
         kStepsRows,
         Layout(Columns),
         "5",
         {},
         {"0x01, 0x80,", "0x02, 0x40,", "0x04, 0x20,", "0x08, 0x10,", "0x10, 0x08"}},
        {"chips of 2, the last narrower",
         kStepsRows,
         Layout(Pages, 2),
         "5",
         {},
         {"0x01, 0x02,", "0x80, 0x40,", "0x04, 0x08,", "0x20, 0x10,", "0x10,", "0x08"}},
        {"chips as wide as the picture",
         kStepsRows,
         Layout(Pages, 5),
         "5",
         {},
         {"0x01, 0x02, 0x04, 0x08, 0x10,", "0x80, 0x40, 0x20, 0x10, 0x08"}},
        {"chip of 1", kLogoRows, Layout(Pages, 1), "3", {}, {"0x01,", "0xFF,", "0x80"}},
        {"RAM width 8, offset 2",
         kStepsRows,
         Layout(Pages, 0, 8, 2),
         "8",
         {},
         {"0x00, 0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00,",
          "0x00, 0x00, 0x80, 0x40, 0x20, 0x10, 0x08, 0x00"}},
        {"RAM width filled to the end",
         kLogoRows,
         Layout(Pages, 0, 5, 2),
         "5",
         {},
         {"0x00, 0x00, 0x01, 0xFF, 0x80"}},
        {"RAM width without offset",
         kLogoRows,
         Layout(Pages, 0, 4),
         "4",
         {},
         {"0x01, 0xFF, 0x80, 0x00"}},
        {"rows",
         kStepsRows,
         Layout(Rows),
         "5",
         {},
         {"0x80,", "0x40,", "0x20,", "0x10,", "0x08,", "0x00,", "0x00,", "0x00,", "0x00,", "0x00,",
          "0x00,", "0x08,", "0x10,", "0x20,", "0x40,", "0x80"}},
        {"xbm",
         kStepsRows,
         Layout(Xbm),
         "5",
         {},
         {"0x01,", "0x02,", "0x04,", "0x08,", "0x10,", "0x00,", "0x00,", "0x00,", "0x00,", "0x00,",
          "0x00,", "0x10,", "0x08,", "0x04,", "0x02,", "0x01"}},
        {"rows, nine wide and three high",
         kWideRows,
         Layout(Rows),
         "9",
         {},
         {"0x80, 0x80,", "0x00, 0x00,", "0xFF, 0x00"}},
        {"xbm, nine wide and three high",
         kWideRows,
         Layout(Xbm),
         "9",
         {},
         {"0x01, 0x01,", "0x00, 0x00,", "0xFF, 0x00"}},
        {"art with rows",
         kWideRows,
         Layout(Rows, 0, 0, 0, true),
         "9",
         {"// #.......#", "// .........", "// ########."},
         {"0x80, 0x80,", "0x00, 0x00,", "0xFF, 0x00"}},
        {"art shows the picture, not the RAM filler",
         kLogoRows,
         Layout(Pages, 0, 5, 1, true),
         "5",
         {"// ##.", "// .#.", "// .#.", "// .#.", "// .#.", "// .#.", "// .#.", "// .##"},
         {"0x00, 0x01, 0xFF, 0x80, 0x00"}},
    };
}

TEST(GenerateSource, LayoutsOrderTheBitsOfEachPicture)
{
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected = {
            "// LCD data for image a.bmp", "#include <avr/pgmspace.h>",
            "#define IMAGE_HEIGHT " + std::to_string(c.rows.size()),
            "#define IMAGE_WIDTH " + c.widthLine};
        // The art stands between the defines and the declaration, one comment line for each
        // picture row.
        expected.insert(expected.end(), c.art.begin(), c.art.end());
        expected.push_back("static prog_uchar image[] = {");
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        expected.push_back("} ;");

        // The packed forms fill the bits beyond a row's last pixel with the black bit
        // value, so that a layout which takes them shows it.
        const MemoryBitmap memory = MemoryBitmap::FromRows(c.rows);
        const PackedBitmap oneIsBlack =
            PackedBitmap::FromRows(c.rows, {PackedBitmap::kWhite, PackedBitmap::kBlack});
        const PackedBitmap zeroIsBlack =
            PackedBitmap::FromRows(c.rows, {PackedBitmap::kBlack, PackedBitmap::kWhite}, 1);
        // In the last row of kWideRows the second byte holds one white pixel and 7 bits beyond the
        // picture. It must come out as 0x00 in all three forms, even where those bits are stored
        // as black.
        EXPECT_EQ(Generate(memory, "a.bmp", c.options), expected) << "pixel by pixel";
        EXPECT_EQ(Generate(oneIsBlack, "a.bmp", c.options), expected) << "packed, 1 black";
        EXPECT_EQ(Generate(zeroIsBlack, "a.bmp", c.options), expected) << "packed, 0 black";
    }
}

TEST(GenerateSource, LayoutRefusalsWriteNoLine)
{
    using enum SourceLayout;
    struct Refused {
        const char* name;
        MemoryBitmap bitmap;
        SourceOptions options;
        const char* message;
    };
    // Colour is refused also in rows and xbm, which accept a height of 3. RAM width 6 less offset
    // 2 leaves 4 columns, too few for 5. Offset 9 lies beyond the RAM, and the message must then
    // say 0 columns, not 6 - 9 = -3.
    const Refused cases[] = {
        {"colour in rows", MemoryBitmap(8, 8, false), Layout(Rows),
         "Only monochrome images can be processed"},
        {"colour in xbm", MemoryBitmap(8, 3, false), Layout(Xbm),
         "Only monochrome images can be processed"},
        {"columns of height 12", MemoryBitmap(8, 12), Layout(Columns),
         "Image height must be a multiple of 8"},
        {"chips of height 12", MemoryBitmap(8, 12), Layout(Pages, 4),
         "Image height must be a multiple of 8"},
        {"offset and width beyond the RAM", MemoryBitmap(5, 8), Layout(Pages, 0, 6, 2),
         "picture is 5 pixels wide, more than the 4 columns that RAM width 6 leaves after offset "
         "2"},
        {"offset beyond the RAM", MemoryBitmap(1, 8), Layout(Pages, 0, 6, 9),
         "picture is 1 pixels wide, more than the 0 columns that RAM width 6 leaves after offset "
         "9"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        try {
            GenerateSource(
                c.bitmap, "a.bmp", [&](const std::string&) { ++calls; }, c.options);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(calls, 0);
    }
}

TEST(GenerateSource, RowsAndXbmTakeAnyHeight)
{
    // Here a byte covers pixels of one row, so the height need not be a multiple of 8: 3 x 5 gives
    // five lines of one byte.
    for (const SourceLayout layout : {SourceLayout::Rows, SourceLayout::Xbm}) {
        const auto lines = Generate(MemoryBitmap(3, 5), "a.bmp", Layout(layout));
        EXPECT_EQ(lines[2], "#define IMAGE_HEIGHT 5");
        EXPECT_EQ(std::vector(lines.begin() + 5, lines.end() - 1),
                  std::vector<std::string>({"0x00,", "0x00,", "0x00,", "0x00,", "0x00"}));
    }
}

TEST(GenerateSource, LaterPictureOfSeveralHasNoIncludeLine)
{
    SourceOptions options;
    options.name = "logo";
    // Without the include line the lines after it move up by one, so the data is at index 4 here,
    // not 5.
    options.includeLine = false;
    EXPECT_EQ(Generate(Logo(), "logo.bmp", options),
              std::vector<std::string>({"// LCD data for image logo.bmp", "#define LOGO_HEIGHT 8",
                                        "#define LOGO_WIDTH 3", "static prog_uchar logo[] = {",
                                        "0x01, 0xFF, 0x80", "} ;"}));
}

} // namespace
