/*
 * Checks that C source text holding an image array is decoded into the right picture, or refused
 * with the right message. A test builds a text and a DecodeOptions, often with RowsOf, and passes
 * both to DecodeSource. A decoded picture goes through Rows, which turns it into strings of '#'
 * and '.' to compare with rows drawn in the test, while a refusal goes through RefusalOf and is
 * compared with the whole message. The tests that loop over cases put the case into a
 * SCOPED_TRACE, so a failure tells which one it was. No state is shared between tests, so they can
 * run in any order.
 */
#include "packing/DecodeSource.h"
#include "tests/support/Refusal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The picture's rows, '#' black.
std::vector<std::string> Rows(const Picture& picture)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::string row;
        // A pixel draws '#' only when its value equals Rgba(0, 0, 0) exactly. Any other colour
        // comes out as '.', so these strings alone cannot tell white from grey.
        for (std::int32_t x = 0; x < picture.width; ++x)
            row += PixelRgba(picture, x, y) == Rgba(0, 0, 0) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Works for any layout, not just SourceLayout::Rows. A width or height of 0 leaves that side to be
// found in the text, which the cases with RowsOf(0, 0, ...) rely on; fields not set here keep the
// defaults of DecodeOptions.
DecodeOptions RowsOf(std::int32_t width, std::int32_t height, SourceLayout layout)
{
    DecodeOptions options;
    options.width = width;
    options.height = height;
    options.layout = layout;
    return options;
}

// A header from elsewhere: literals of every base, comments, casts, attributes and other
// declarations around it.
TEST(DecodeSource, AForeignArrayOfAnyLiteralsDecodes)
{
    // The string in title and the list of origin also hold numbers in braces, yet neither may be
    // taken for the array, and no name is given to help. Ten pixels take two bytes a row, so
    // 0b10110011 and 0x40 give 10110011 01, the first row, and the low six bits of 0x40 are not
    // drawn. The octal 0377 is 255 and fills the first eight pixels of the last row.
    const std::string text = R"(/* splash, 10 x 3 */
#include <stdint.h>
#define SPLASH_BYTES 6 // not a size this reader knows
static const int other = 5;
const char* title = "{ 0x12, 0x34 }";
struct point { int x, y; } origin = {1, 2};
const uint8_t splash_bits[6] __attribute__((section(".progmem"))) = {
    0b10110011, (uint8_t)0x40, /* second row */ 0,
    (unsigned char)(128u), 0377, 0x0,
};
)";
    const Picture picture = DecodeSource(text, RowsOf(10, 3, SourceLayout::Rows));
    // Rows would draw a stray colour as '.', so the picture is also asked whether it has only one
    // bit a pixel.
    EXPECT_TRUE(picture.IsOneBit());
    EXPECT_THAT(Rows(picture), testing::ElementsAre("#.##..##.#", "........#.", "########.."));
}

// Plain numbers and commas are read straight from the text; whatever else meets them there
// (a preprocessor line, a line joined by a backslash, a suffix, a literal of another base,
// one too large or not one) is read as before, its line counted from every line above.
TEST(DecodeSource, PlainNumbersMeetEverythingElseAsAnyToken)
{
    // Every accepted case holds four values, since 8 x 4 pixels in the rows layout take one byte a
    // row. In the directive over two lines, the 7 after the backslash belongs to the #define and
    // must not become a fifth value. In the case of suffixes, 010 is octal 8 and so blackens the
    // fifth pixel from the left.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
        const char* message;
    } cases[] = {
        {"directives between numbers",
         "char a[] = {0x80,\n#if 1\n  0x40 ,\n#endif\n0X2,1};",
         {"#.......", ".#......", "......#.", ".......#"},
         ""},
        {"a directive over two lines",
         "char a[] = {255,\n#define B \\\n 7\n0,0,0};",
         {"########", "........", "........", "........"},
         ""},
        {"suffixes, octal and binary",
         "char a[] = {0x80u,010,\t0b1,0};",
         {"#.......", "....#...", ".......#", "........"},
         ""},
        {"a comment after a number",
         "char a[] = {1/* one */,2// two\n,3,4};",
         {".......#", "......#.", "......##", ".....#.."},
         ""},
        {"no comma",
         "char a[] = {1,\n\n2 3};",
         {},
         "line 3: expected ',' or '}' in the array, found '3'"},
        {"a line joined by a backslash",
         "char a[] = {1,\\\n2,3,4};",
         {".......#", "......#.", "......##", ".....#.."},
         ""},
        {"more than a byte",
         "char a[] = {1,\n2,\n256};",
         {},
         "line 3: '256' is more than a byte (0 to 255)"},
        {"no digits", "char a[] = {1,\n0x};", {}, "line 2: '0x' is not a number"},
        {"a decimal point", "char a[] = {1,\n\n2.5};", {}, "line 3: '2.5' is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty rows mark a case that must be refused, and only then is message compared. A new
        // case with a picture therefore needs its rows filled in, or it is tested as a refusal.
        if (c.rows.empty())
            EXPECT_EQ(RefusalOf([&] { DecodeSource(c.text, RowsOf(8, 4, SourceLayout::Rows)); }),
                      c.message);
        else
            EXPECT_EQ(Rows(DecodeSource(c.text, RowsOf(8, 4, SourceLayout::Rows))), c.rows);
    }
}

TEST(DecodeSource, TheNamedArrayIsReadAndTheFirstOtherwise)
{
    // The two arrays differ only in which end of the column is black. In the pages layout one byte
    // is a column of eight pixels with bit 0 at the top, so 0x01 blackens the top row and 0x80 the
    // bottom one. PROGMEM between the brackets and the equals sign must not hide b.
    const std::string text = "const unsigned char a[] = {0x01};\n"
                             "const unsigned char b[] PROGMEM = {0x80};\n";
    for (const char* name : {"", "a", "b"}) {
        SCOPED_TRACE(name);
        DecodeOptions options = RowsOf(1, 8, SourceLayout::Pages);
        options.name = name;
        const std::vector<std::string> rows = Rows(DecodeSource(text, options));
        // The first and last rows together tell the arrays apart: a gives "#" then ".", which
        // makes "#.", and b gives ".#". Only the name b may lead to the second array.
        EXPECT_EQ(rows.front() + rows.back(), name == std::string("b") ? ".#" : "#.");
    }
}

TEST(DecodeSource, RefusalsSayWhatIsWrong)
{
    // The byte counts in the messages follow from the layout. Rows of 10 pixels take 2 bytes, so
    // 10 x 2 needs 4; pages of 2 x 8 need one byte a column, so 2; xbm of 16 x 8 needs 2 bytes for
    // each of 8 rows, so 16. The list {3, 8, 1, 2} cannot start with its own size, as 3 x 8 in
    // pages needs 3 bytes and only 2 are left. A 16x8 comment over 16 bytes fits all four layouts,
    // so the layout has to be asked for.
    const struct {
        const char* name;
        std::string text;
        DecodeOptions options;
        const char* message;
    } cases[] = {
        {"too few bytes", "char a[] = {1, 2, 3};", RowsOf(10, 2, SourceLayout::Rows),
         "a has 3 bytes, but a picture of 10 x 2 pixels in the rows layout needs 4"},
        {"too many bytes", "#define A_WIDTH 2\n#define A_HEIGHT 8\nchar a[] = {1, 2, 3};",
         RowsOf(0, 0, SourceLayout::Pages),
         "a has 3 bytes, but a picture of 2 x 8 pixels in the pages layout needs 2"},
        {"no size", "char a[] = {1};", DecodeOptions{},
         "the text does not give the size of a: give --width, --height and --layout"},
        {"no size, the layout given", "char a[] = {1};", RowsOf(0, 0, SourceLayout::Rows),
         "the text does not give the size of a: give --width and --height"},
        {"no size, the width given", "char a[] = {1};", RowsOf(8, 0, SourceLayout::Rows),
         "the text does not give the height of a: give --height"},
        {"first two numbers that the rest does not fit", "char a[] = {3, 8, 1, 2};",
         DecodeOptions{},
         "the text does not give the size of a: give --width, --height and --layout"},
        {"half of XBM's size", "#define x_width 8\nchar x_bits[] = {1};", DecodeOptions{},
         "the text has no x_height: give --height"},
        {"a stated size that the bytes do not fit",
         "#define x_width 16\n#define x_height 8\nstatic char x_bits[] = {\n 1, 2, 3 };",
         DecodeOptions{},
         "x_bits has 3 bytes, but a picture of 16 x 8 pixels in the xbm layout needs 16, the size "
         "by x_width and x_height"},
        {"a size comment says no layout",
         "// 16x8\nconst uint8_t a[] = {\n0x01, 0xFF, 0x80, 1, 2, 3, 4, 5,\n"
         "0x01, 0xFF, 0x80, 1, 2, 3, 4, 5};",
         DecodeOptions{},
         "a is 16 x 8 pixels by the comment on line 1, but the text does not say in which layout: "
         "give --layout pages, columns, rows or xbm"},
        {"no array", "int x = 5;", RowsOf(1, 1, SourceLayout::Rows),
         "no array of numbers in the text"},
        {"another name", "char a[] = {1};\nchar b[] = {2};",
         [] {
             // The name has no parameter in RowsOf, so it is set afterwards in a lambda that is
             // called on the spot. The size and layout are given, which leaves the unknown name as
             // the reason to refuse.
             DecodeOptions options = RowsOf(1, 1, SourceLayout::Rows);
             options.name = "c";
             return options;
         }(),
         "no array named c in the text, which has a and b"},
        {"more than a byte", "char a[] = {\n0x100};", RowsOf(1, 1, SourceLayout::Rows),
         "line 2: '0x100' is more than a byte (0 to 255)"},
        {"not a number", "char a[] = {0x1G};", RowsOf(1, 1, SourceLayout::Rows),
         "line 1: '0x1G' is not a number"},
        {"a name in place of a number", "char a[] = {ONE};", RowsOf(1, 1, SourceLayout::Rows),
         "line 1: expected a number in the array, found 'ONE'"},
        {"cut off", "char a[] = {1, 2", RowsOf(1, 1, SourceLayout::Rows),
         "line 1: the text ends inside the array, before '}'"},
        {"rows and xbm alike",
         "#define A_WIDTH 3\n#define A_HEIGHT 2\nchar a[] = {\n0x80,\n0x40\n};", DecodeOptions{},
         "the data lines of a fit the rows layout and the xbm layout alike: give --layout"},
        {"damaged code",
         "#define A_WIDTH 1\n#define A_HEIGHT 8\n#define A_SIZE 1\n#define A_COMPRESSED 1\n"
         "char a[] = {0x01, 0x05};",
         DecodeOptions{}, "a is not the run-length code of the 1 bytes that A_SIZE gives"},
        {"code of another size",
         "#define A_WIDTH 1\n#define A_HEIGHT 8\n#define A_SIZE 900000000\n#define A_COMPRESSED 1\n"
         "char a[] = {0xFF, 0x05};",
         DecodeOptions{},
         "a unpacks to 900000000 bytes, but a picture of 1 x 8 pixels in the pages layout needs 1"},
        {"frames of different sizes",
         "#define A_WIDTH 1\n#define A_HEIGHT 8\n#define A_FRAMES 2\nchar a[A_FRAMES][1] = "
         "{\n{\n1\n},\n{\n2, 3\n}\n};",
         DecodeOptions{}, "the frames of a are not all of 1 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, so rewording a refusal in DecodeSource means changing
        // this table too.
        EXPECT_EQ(RefusalOf([&] { DecodeSource(c.text, c.options); }), c.message);
    }
}

// Other tools' texts state the size: XBM's names (and so its layout), a comment right
// before the array, or the first two numbers; the options, given, come first.
TEST(DecodeSource, TheSizeATextStatesIsReadAndToldWhereFrom)
{
    // Xbm puts the leftmost pixel in the lowest bit: 0xcd is 11001101, read from the low end as
    // #.##..##, and the two low bits of 0x02 add ".#". The rows layout reads the same byte from
    // the high end as ##..##.#. In the last byte, 0xfd, only two bits fall within the width of 10,
    // and the other six are set but must not be drawn.
    const std::string xbm = "#define icon_width 10\n#define icon_height 2\n"
                            "static unsigned char icon_bits[] = {\n   0xcd, 0x02, 0x00, 0xfd };\n";
    // Both layouts take these two bytes for 8 x 2 pixels but draw them mirrored: 0x41 is .#.....#
    // in rows and #.....#. in xbm. The expected rows thus show which layout was used.
    const std::string arrow = "const uint8_t arrow[] PROGMEM = {\n  0x80, 0x41\n};\n";
    // This is 0x01, 0xFF, 0x80 as three columns in the pages layout: the first black at the top,
    // the second all black, the third black at the bottom.
    const std::vector<std::string> logo = {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"};
    const struct {
        const char* name;
        std::string text;
        DecodeOptions options;
        std::vector<std::string> rows;
        std::string stated;
    } cases[] = {
        {"XBM, as GIMP and ImageMagick write it",
         xbm,
         DecodeOptions{},
         {"#.##..##.#", "........#."},
         "icon_bits is 10 x 2 pixels by icon_width and icon_height, the xbm layout that XBM's "
         "names mean"},
        {"XBM's size, another layout given",
         xbm,
         RowsOf(0, 0, SourceLayout::Rows),
         {"##..##.#..", "........##"},
         "icon_bits is 10 x 2 pixels by icon_width and icon_height"},
        {"a size comment, the layout given",
         "// 'arrow', 8x2px\n" + arrow,
         RowsOf(0, 0, SourceLayout::Rows),
         {"#.......", ".#.....#"},
         "arrow is 8 x 2 pixels by the comment on line 1"},
        {"a size comment in the lines before, in the xbm layout",
         "#include <stdint.h>\n/*\n * arrow\n * 8 x 2 pixels\n */\n\n" + arrow,
         RowsOf(0, 0, SourceLayout::Xbm),
         {".......#", "#.....#."},
         "arrow is 8 x 2 pixels by the comment on line 2"},
        {"the first two numbers",
         "static uint8_t ks[] PROGMEM = {\n  3, 8, // width, height\n  0x01, 0xFF, 0x80\n};\n",
         DecodeOptions{}, logo,
         "ks is 3 x 8 pixels by its first two numbers, the pages layout for the rest"},
        {"the constants before a size comment",
         "#define LOGO_WIDTH 3\n#define LOGO_HEIGHT 8\n// 16x8\nconst uint8_t logo[] = {0x01, "
         "0xFF, 0x80};\n",
         DecodeOptions{}, logo, ""},
        {"the options before the text",
         xbm,
         RowsOf(8, 4, SourceLayout::Xbm),
         {"#.##..##", ".#......", "........", "#.######"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each case starts with a fresh string and cannot pass on
        // what an earlier case left.
        std::string stated;
        EXPECT_EQ(Rows(DecodeSource(c.text, c.options, &stated)), c.rows);
        // This has to come after the decoding above, which fills stated through the pointer.
        EXPECT_EQ(stated, c.stated);
    }
}

// A size comment is two numbers joined by an x, alone or before "px" or "pixels", in
// the comments that come right before the array.
TEST(DecodeSource, ASizeCommentIsTwoNumbersJoinedByAnX)
{
    // The array has 2 bytes, which fit 8 x 2 in the rows layout. With 4x4 above 8x2, the comment
    // nearer the array has to win, as 4 x 4 would need 4 bytes. Another comment or a blank line in
    // between does no harm, but a declaration or a directive cuts the size off from the array.
    // Letters touching either number, as in arrow8x2 or 8x2bits, also rule it out, and so does the
    // x of a hexadecimal literal.
    const struct {
        const char* comments;
        bool stated;
    } cases[] = {
        {"// 8x2\n", true},
        {"// 8X2\n", true},
        {"// 'arrow', 8 x 2 pixels\n", true},
        {"/* arrow: 8x2px */ ", true},
        {"// 8x2\n// drawn by hand\n\n", true},
        {"// 4x4\n// 8x2\n", true},
        {"// 0x08, 0x02\n", false},
        {"// arrow8x2\n", false},
        {"// 8x2bits\n", false},
        {"// 8x2\nint x;\n", false},
        {"// 8x2\n#define ARROW 1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comments);
        const std::string text = std::string(c.comments) + "const uint8_t arrow[] = {0x80, 0x41};";
        // The layout is given so that the size is the one thing that can be lacking, which is why
        // the refusal below asks for just --width and --height.
        const DecodeOptions rows = RowsOf(0, 0, SourceLayout::Rows);
        if (c.stated)
            EXPECT_THAT(Rows(DecodeSource(text, rows)),
                        testing::ElementsAre("#.......", ".#.....#"));
        else
            EXPECT_EQ(RefusalOf([&] { DecodeSource(text, rows); }),
                      "the text does not give the size of arrow: give --width and --height");
    }
}

// Where two layouts give data lines of one shape, the rows drawn before the array tell
// them apart.
TEST(DecodeSource, ArtTellsLayoutsOfOneShapeApart)
{
    // Each data line holds one byte, which fits a row of 3 pixels in both rows and xbm. In xbm
    // 0x04 has bit 2 set, the third pixel, giving "..#" as drawn; in rows the three highest bits
    // of 0x04 are 0 and the row would be blank. Without the art this shape is refused, as the case
    // "rows and xbm alike" shows.
    const std::string text = "#define A_HEIGHT 2\n#define A_WIDTH 3\n// ..#\n// .#.\n"
                             "char a[] = {\n0x04,\n0x02\n};";
    EXPECT_THAT(Rows(DecodeSource(text, {})), testing::ElementsAre("..#", ".#."));
}

// The shape of an array of frames: NAME_FRAMES items of one size, each its own list, and
// the delays after it in milliseconds, more than a byte holds. Nine frames of 2 x 8, frame
// k with row k % 8 of its left column black, lie eight to a line.
TEST(DecodeSource, FramesLieSideBySideEightToALine)
{
    std::string text =
        "// LCD data for image anim.gif\n#define ANIM_HEIGHT 8\n#define ANIM_WIDTH 2\n"
        "#define ANIM_FRAMES 9\nstatic const unsigned char anim[ANIM_FRAMES][2] = {\n";
    // The two digits are the high and low half of 1 << frame % 8, where % binds before the shift.
    // Frame 5 gives 0x20, so bit 5 is set and row 5 of the left column is black. The second byte,
    // 0x00, keeps the right column white. The last frame has no comma after it.
    for (int frame = 0; frame < 9; ++frame)
        text += "{\n0x" + std::string(1, "0123456789ABCDEF"[(1 << frame % 8) >> 4]) +
                std::string(1, "0123456789ABCDEF"[(1 << frame % 8) & 15]) + ", 0x00\n}" +
                (frame < 8 ? ",\n" : "\n");
    text += "} ;\nstatic const uint16_t anim_delays[] = {\n100, 2500, 100, 100, 100, 100, 100, "
            "100, 100\n} ;\n";
    // The text also holds anim_delays with its 2500, which must not stop anim from being decoded.
    const std::vector<std::string> rows = Rows(DecodeSource(text, {}));
    // Nine frames at eight to a line need two lines of 8 pixels each, so 16 rows. The assertion
    // ends the test on any other count, because the loop below indexes 16 rows.
    ASSERT_EQ(rows.size(), 16u);
    for (int y = 0; y < 16; ++y) {
        // A line is eight frames of 2 pixels, so 16 wide. Frame k of the first line starts at x =
        // 2k and is black in row k, which puts the mark at y * 2. Frame 8 starts the second line
        // and has its top row black, hence x = 0 at y = 8. The places of the seven frames that do
        // not exist stay white.
        std::string expected(16, '.');
        if (y < 8)
            expected[std::size_t(y * 2)] = '#';
        else if (y == 8)
            expected[0] = '#';
        EXPECT_EQ(rows[std::size_t(y)], expected) << y;
    }
    DecodeOptions delays = RowsOf(2, 8, SourceLayout::Pages);
    delays.name = "anim_delays";
    EXPECT_EQ(RefusalOf([&] { DecodeSource(text, delays); }),
              "line 35: '2500' is more than a byte (0 to 255)");
}

// A RAM width of 6 at offset 1 around a 3-pixel picture: NAME_WIDTH is the RAM width.
TEST(DecodeSource, ARamWidthTextIsItsPictureOnlyWhenItsWidthIsGiven)
{
    const std::string text = "#define A_HEIGHT 8\n#define A_WIDTH 6\nchar a[] = {\n"
                             "0x00, 0x01, 0x02, 0x04, 0x00, 0x00\n};";
    // Row 1 is bit 1 of each byte, set only in 0x02, the third of six columns. Skipping one column
    // for the offset leaves five, so it shows as ".#...". A width of 3 cuts that to ".#.", and
    // with no RAM options all six columns are drawn as "..#...".
    DecodeOptions ram;
    ram.ramWidth = 6;
    ram.offset = 1;
    EXPECT_EQ(Rows(DecodeSource(text, ram))[1], ".#...");
    ram.width = 3;
    EXPECT_EQ(Rows(DecodeSource(text, ram))[1], ".#.");
    EXPECT_EQ(Rows(DecodeSource(text, {}))[1], "..#...");
}

} // namespace

// Reading a text and drawing its picture are checked against the budget before they
// allocate; a pixel row drawn once before many lists on one line is held once, not once
// for each list.
TEST(DecodeSource, TheTextAndThePictureStayWithinTheBudget)
{
    const std::string size = "#define X_WIDTH 8\n#define X_HEIGHT 8\n";
    std::string lists;
    for (int i = 0; i < 20000; ++i)
        lists += "{1},";
    const std::string limit = " MB of memory, more than the limit of 1 MB";
    // At eight to a line, 20000 frames of 8 x 8 make 2500 lines, which are 20000 pixels high and
    // over 16384. The row of 20000 '#' would take about 400 MB if held once for each list, so
    // getting to that message within 16 MB shows it is not. The text of names fits into 1 MB and
    // must fail for its lack of an array, not for memory.
    const struct {
        const char* name;
        std::string text;
        std::uint64_t megabytes;
        std::string message;
    } cases[] = {
        {"a pixel row before 20000 lists",
         size + "// " + std::string(20000, '#') + "\nx[X_FRAMES][1] = {" + lists + "};\n", 16,
         "the 20000 frames side by side are larger than 16384 x 16384 pixels"},
        {"100000 lists", size + "x[] = {" + lists + lists + lists + lists + lists + "};\n", 1,
         "reading the text needs 25" + limit},
        {"a text of names without an end", std::string(400000, 'a') + " b c d;", 1,
         "no array of numbers in the text"},
        {"a picture as large as the text allows",
         "#define X_WIDTH 16384\n#define X_HEIGHT 16384\nx[] = {1};\n", 1,
         "drawing the picture needs 97" + limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeOptions options;
        // Shifting by 20 turns megabytes into bytes, so 16 becomes 16777216.
        options.memory.bytes = c.megabytes << 20;
        EXPECT_EQ(RefusalOf([&] { DecodeSource(c.text, options); }), c.message);
    }
}
