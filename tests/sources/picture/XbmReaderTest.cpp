#include "sources/picture/XbmReader.h"
#include "tests/support/Refusal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::StartsWith;

Picture Load(const std::string& text)
{
    return ReadXbmFile(std::vector<std::uint8_t>(text.begin(), text.end()), "t.xbm");
}

std::string Refusal(const std::string& text)
{
    return RefusalOf([&] { Load(text); });
}

constexpr std::uint32_t kWhite = Rgba(255, 255, 255);
constexpr std::uint32_t kBlack = Rgba(0, 0, 0);

// As ImageMagick writes it (static char, a comma after the last number) and as GIMP does
// (unsigned, a hot spot, no comma), in hexadecimal of either case and in decimal: the
// leftmost pixel in bit 0, a 1 black, and the bits beyond the width dropped.
TEST(XbmReader, RowsAreReadWithTheLeftmostPixelInBitZero)
{
    const std::string files[] = {
        "#define my_pic_width 10\n#define my_pic_height 2\nstatic char my_pic_bits[] = {\n"
        "  0xCD, 0x02, 0x00, 0xFD, };\n",
        "#define p_width 10\r\n#define p_height 2\r\n#define p_x_hot 3\r\n#define p_y_hot 0\r\n"
        "static unsigned char p_bits[] = {\r\n   0xcd, 0x02, 0x00, 0xfd };\r\n",
        "#define p_width 10\n#define p_height 2\nstatic unsigned char p_bits[]={205,2,0,253};\n",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Picture picture = Load(file);
        EXPECT_TRUE(picture.IsOneBit());
        EXPECT_EQ(picture.width, 10);
        EXPECT_EQ(picture.height, 2);
        EXPECT_EQ(picture.fileBits, 1);
        EXPECT_THAT(picture.palette, ElementsAre(kWhite, kBlack));
        EXPECT_THAT(picture.pixels, ElementsAre(0b1011'0011, 0b0100'0000, 0, 0b1000'0000));
    }
}

TEST(XbmReader, FilesThatAreNotExactlyAnXbmAreRefusedWithTheCause)
{
    const std::string head = "#define a_width 9\n#define a_height 1\n";
    const struct {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {"another kind of file", "P1 1 1 0\n",
         "t.xbm: not an XBM file (it does not begin with #define)"},
        {"X10 words", head + "static short a_bits[] = { 0x01ff };\n",
         "t.xbm: unsupported XBM file: X10 bitmaps of 16-bit words (static short)"},
        {"too few numbers", head + "static char a_bits[] = { 0x01 };\n",
         "t.xbm: damaged XBM file: 1 numbers where 2 are needed"},
        {"too many numbers", head + "static char a_bits[] = { 0x01, 0, 7 };\n",
         "t.xbm: damaged XBM file: more numbers than the 2 that 9 x 1 pixels need"},
        {"a number above 255", head + "static char a_bits[] = { 0x100, 0 };\n",
         "t.xbm: damaged XBM file: a number above 255 in the bits"},
        {"an octal number", head + "static char a_bits[] = { 017, 0 };\n",
         "t.xbm: damaged XBM file: a number with a leading zero, which C reads as octal"},
        {"a name of another picture", head + "static char b_bits[] = { 0, 0 };\n",
         "t.xbm: damaged XBM file: expected the array a_bits"},
        {"the height missing", "#define a_width 9\nstatic char a_bits[] = { 0, 0 };\n",
         "t.xbm: damaged XBM file: expected a_height after a_width"},
        {"an int array", head + "static int a_bits[] = { 0, 0 };\n",
         "t.xbm: damaged XBM file: the bits must be declared \"static char\" or \"static "
         "unsigned char\""},
        {"no semicolon", head + "static char a_bits[] = { 0, 0 }\n",
         "t.xbm: damaged XBM file: the file ends inside the end of the bits"},
        {"text after the array", head + "static char a_bits[] = { 0, 0 };\nint x;\n",
         "t.xbm: damaged XBM file: text after the bits"},
        {"width of 0", "#define a_width 0\n#define a_height 1\n",
         "t.xbm: damaged XBM file: width of 0"},
        {"too wide", "#define a_width 16385\n#define a_height 1\n",
         "t.xbm: picture is larger than 16384 x 16384 pixels"},
        {"more numbers needed than the file can hold",
         "#define a_width 16384\n#define a_height 16384\n"
         "static char a_bits[] = { 0 };\n",
         "t.xbm: damaged XBM file: the file ends inside the bits: 33554432 numbers needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(c.file), c.message);
    }
}

TEST(XbmReader, EveryPrefixOfAFileIsRefusedAsDamaged)
{
    const std::string files[] = {
        "#define my_pic_width 10\n#define my_pic_height 2\nstatic char my_pic_bits[] = {\n"
        "  0xCD, 0x02, 0x00, 0xFD, };\n",
        "#define p_width 9\n#define p_height 1\n#define p_x_hot 12\n#define p_y_hot 10\n"
        "static unsigned char p_bits[] = {\n   255, 1 };\n",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_EQ(Refusal(file), "(loaded)");
        for (std::size_t size = 0; size < file.size(); ++size) {
            SCOPED_TRACE(size);
            EXPECT_THAT(Refusal(file.substr(0, size)), StartsWith("t.xbm: damaged XBM file: "));
        }
    }
}

} // namespace
