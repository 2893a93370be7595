// --decode against --preview: for every layout and option, the picture read back from a
// text is the one-bit picture that the same run previewed; foreign arrays and XBM files.
#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;

class DecodeConvertTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = MakeTemporaryFolder();
        // No two neighbouring columns or rows alike, so that a byte out of place shows.
        const auto scatter = [](std::int32_t x, std::int32_t y) {
            return (x * 7 + y * 13 + (x * y) % 11) % 5 < 2;
        };
        OneBitBmp{DrawRows(21, 16, scatter)}.Write(dir_ + "/scatter.bmp");
        OneBitBmp{DrawRows(13, 11, scatter)}.Write(dir_ + "/odd.bmp");
        OneBitBmp{DrawRows(150, 24, scatter)}.Write(dir_ + "/wide.bmp");
        // Line art: long runs that the run-length code shortens.
        OneBitBmp{DrawRows(64, 32, [](std::int32_t x, std::int32_t y) {
            return y == 0 || y == 31 || x == 0 || x == 63 || (y > 12 && y < 18 && x > 10);
        })}.Write(dir_ + "/frame.bmp");
        OneBitBmp{DrawRows(1, 8, [](std::int32_t, std::int32_t y) { return y == 3; })}.Write(
            dir_ + "/dot.bmp");
        // Two frames: the scatter and its negative.
        RunProgram("convert", {"-delay", "20", dir_ + "/scatter.bmp", "(", dir_ + "/scatter.bmp",
                               "-negate", ")", dir_ + "/anim.gif"});
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::string dir_;
};

std::string DecodeConvertTest::dir_;

struct RoundTrip {
    const char* name;
    // The conversion, without -o and --preview.
    std::vector<std::string> convert;
    // --decode's options besides the text and -o.
    std::vector<std::string> decode;
};

TEST_F(DecodeConvertTest, DecodingTheTextGivesThePreviewOfTheSameRun)
{
    const RoundTrip cases[] = {
        {"the default", {"{dir}/scatter.bmp"}, {}},
        {"progmem style", {"--style", "progmem", "{dir}/scatter.bmp"}, {}},
        {"const style", {"--style=const", "{dir}/scatter.bmp"}, {}},
        {"CR LF", {"--crlf", "{dir}/scatter.bmp"}, {}},
        {"art", {"--art", "{dir}/scatter.bmp"}, {}},
        {"a name", {"--name", "splash", "{dir}/scatter.bmp"}, {}},
        {"pages, padded", {"--pad", "{dir}/odd.bmp"}, {}},
        {"inverted", {"--invert", "{dir}/scatter.bmp"}, {}},
        {"dithered", {"--dither", "ordered", LCDPAGE_TEST_DATA "/cli/ramp.bmp"}, {}},
        {"threshold over black",
         {"--threshold", "100", "--background", "black", "--pad",
          LCDPAGE_TEST_DATA "/cli/alpha.png"},
         {}},
        {"turned and mirrored, in rows",
         {"--rotate", "90", "--flip", "horizontal", "--layout", "rows", "{dir}/scatter.bmp"},
         {"--layout", "rows"}},
        {"resized onto a canvas",
         {"--resize", "30x20", "--canvas", "32x24", "{dir}/scatter.bmp"},
         {}},
        {"cropped", {"--crop", "2,3,17,8", "{dir}/scatter.bmp"}, {}},
        {"columns", {"--layout", "columns", "{dir}/scatter.bmp"}, {}},
        {"columns, padded", {"--layout", "columns", "--pad", "{dir}/odd.bmp"}, {}},
        {"rows", {"--layout", "rows", "{dir}/odd.bmp"}, {"--layout", "rows"}},
        {"xbm", {"--layout", "xbm", "{dir}/odd.bmp"}, {"--layout", "xbm"}},
        {"rows told by their art", {"--layout", "rows", "--art", "{dir}/odd.bmp"}, {}},
        {"xbm told by its art", {"--layout", "xbm", "--art", "{dir}/odd.bmp"}, {}},
        {"Adafruit GFX", {"--for", "adafruit-gfx", "{dir}/odd.bmp"}, {"--for", "adafruit-gfx"}},
        {"u8g2", {"--for", "u8g2", "{dir}/odd.bmp"}, {"--for", "u8g2"}},
        {"chips of 8", {"--chip-width", "8", "{dir}/scatter.bmp"}, {}},
        {"chips of 8, given", {"--chip-width", "8", "{dir}/scatter.bmp"}, {"--chip-width", "8"}},
        {"KS0108", {"--display", "ks0108", "{dir}/wide.bmp"}, {}},
        {"KS0108, given", {"--display", "ks0108", "{dir}/wide.bmp"}, {"--display", "ks0108"}},
        {"RAM width and offset",
         {"--ram-width", "40", "--offset", "3", "{dir}/scatter.bmp"},
         {"--ram-width", "40", "--offset", "3", "--width", "21"}},
        {"SH1106",
         {"--display", "sh1106", "{dir}/scatter.bmp"},
         {"--display", "sh1106", "--width", "21"}},
        {"one column: pages and columns alike", {"--layout", "columns", "{dir}/dot.bmp"}, {}},
        {"compressed", {"--compress", "rle", "{dir}/frame.bmp"}, {}},
        {"compressed, art and CR LF",
         {"--compress", "rle", "--art", "--crlf", "{dir}/frame.bmp"},
         {}},
        {"compressed columns",
         {"--compress", "rle", "--layout", "columns", "{dir}/frame.bmp"},
         {"--layout", "columns"}},
        {"compressed rows",
         {"--compress", "rle", "--for", "u8g2", "{dir}/frame.bmp"},
         {"--for", "u8g2"}},
        {"compressed RAM width",
         {"--compress", "rle", "--display", "st7565", "{dir}/frame.bmp"},
         {"--display", "st7565", "--width", "64"}},
        {"too little to compress", {"--compress", "rle", "{dir}/scatter.bmp"}, {}},
        {"tiles", {"--tile", "7x8", "{dir}/scatter.bmp"}, {}},
        {"tiles, art", {"--tile", "7x8", "--art", "{dir}/scatter.bmp"}, {}},
        {"tiles in xbm told by their art",
         {"--tile", "7x4", "--layout", "xbm", "--art", "{dir}/scatter.bmp"},
         {}},
        {"more than eight tiles in rows",
         {"--tile", "3x4", "--layout", "rows", "{dir}/scatter.bmp"},
         {"--layout", "rows"}},
        {"tiles compressed", {"--tile", "16x8", "--compress", "rle", "{dir}/frame.bmp"}, {}},
        {"GIF frames", {"--frames", "{dir}/anim.gif"}, {}},
        {"GIF frames compressed, in columns",
         {"--frames", "--layout", "columns", "--compress", "rle", "{dir}/anim.gif"},
         {"--layout", "columns"}},
    };
    for (const RoundTrip& c : cases) {
        for (const char* format : {"pbm", "png"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + format);
            const std::string text = dir_ + "/text.h";
            const std::string preview = dir_ + "/preview." + format;
            const std::string decoded = dir_ + "/decoded." + format;
            std::vector<std::string> convert = InFolder(dir_, c.convert);
            convert.insert(convert.end(), {"-o", text, "--preview", preview});
            const ProgramResult conversion = RunProgram(kConvert, convert);
            ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
            std::vector<std::string> decode = {"--decode", text, "-o", decoded};
            decode.insert(decode.end(), c.decode.begin(), c.decode.end());
            const ProgramResult decoding = RunProgram(kConvert, decode);
            ASSERT_EQ(decoding.exitStatus, 0) << decoding.err << ReadFile(text);
            EXPECT_EQ(decoding.err, "");
            EXPECT_EQ(ReadFile(decoded), ReadFile(preview));
        }
    }
}

// Each block of a text of several pictures is the picture it was made from.
TEST_F(DecodeConvertTest, NamePicksOneArrayOfSeveral)
{
    const std::string text = dir_ + "/several.h";
    const ProgramResult conversion =
        RunProgram(kConvert, {"-o", text, "--compress", "rle", dir_ + "/scatter.bmp",
                              dir_ + "/frame.bmp", dir_ + "/wide.bmp"});
    ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
    for (const char* name : {"scatter", "frame", "wide"}) {
        SCOPED_TRACE(name);
        const std::string alone = dir_ + "/alone.pbm";
        ASSERT_EQ(RunProgram(kConvert, {"-o", dir_ + "/alone.h", "--preview", alone,
                                        dir_ + "/" + name + ".bmp"})
                      .exitStatus,
                  0);
        const ProgramResult decoding =
            RunProgram(kConvert, {"--decode", text, "--name", name, "-o", dir_ + "/named.pbm"});
        ASSERT_EQ(decoding.exitStatus, 0) << decoding.err;
        EXPECT_EQ(ReadFile(dir_ + "/named.pbm"), ReadFile(alone));
    }
}

// What --compress says of each array on standard error.
TEST_F(DecodeConvertTest, CompressionReportsEachArraysSizes)
{
    const ProgramResult run =
        RunProgram(kConvert, {"--compress", "rle", dir_ + "/frame.bmp", dir_ + "/scatter.bmp"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "lcdpage-convert: " + dir_ + "/frame.bmp: 256 bytes, 22 compressed\n" +
                           "lcdpage-convert: " + dir_ +
                           "/scatter.bmp: 42 bytes, kept uncompressed: run-length coded it "
                           "would be 43\n");
    EXPECT_THAT(run.out,
                testing::HasSubstr("#define FRAME_SIZE 256\n#define FRAME_COMPRESSED 1\n"));
    EXPECT_THAT(run.out,
                testing::HasSubstr("#define SCATTER_SIZE 42\n#define SCATTER_COMPRESSED 0\n"));
}

// A font's cells are compressed one by one, so that each glyph unpacks alone; an Adafruit
// GFX font, which the library draws as it is, is not.
TEST_F(DecodeConvertTest, AFontsCellsAreCompressedAndItsSizesReported)
{
    const std::string font = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    const ProgramResult run = RunProgram(
        kConvert, {"--font", font, "--size", "16", "--chars", "48-57", "--compress", "rle"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "lcdpage-convert: " + font + ": 270 bytes of cells, 195 compressed\n");
    EXPECT_THAT(run.out, testing::HasSubstr("#define LIBERATIONSANS_REGULAR_16PX_SIZE 270\n"
                                            "#define LIBERATIONSANS_REGULAR_16PX_COMPRESSED 1\n"));

    const ProgramResult gfx = RunProgram(
        kConvert, {"--font", font, "--size", "16", "--font-format", "gfx", "--compress", "rle"});
    EXPECT_EQ(gfx.exitStatus, 2);
    EXPECT_THAT(gfx.err, testing::StartsWith(
                             "lcdpage-convert: --compress applies to the cells format only\n"));
}

// A header written by hand or by another tool, read with the size and layout given.
TEST_F(DecodeConvertTest, AForeignArrayDecodesAndAWrongSizeIsRefused)
{
    const std::string text = dir_ + "/foreign.h";
    WriteFile(text, "// 12 x 2, rows\n"
                    "#include <stdint.h>\n"
                    "const uint8_t other[] = { 1 };\n"
                    "const uint8_t PROGMEM _icon_data[] = {\n"
                    "  0b11110000, (uint8_t)0x0F, // top row\n"
                    "  0377, /* bottom */ 15 };\n");
    const std::string picture = dir_ + "/foreign.pbm";
    const ProgramResult run =
        RunProgram(kConvert, {"--decode", text, "--name", "_icon_data", "--width", "12", "--height",
                              "2", "--layout", "rows", "-o", picture});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ReadFile(picture), std::string("P4\n12 2\n\xF0\x00\xFF\x00", 12));

    const ProgramResult wrong =
        RunProgram(kConvert, {"--decode", text, "--name", "_icon_data", "--width", "12", "--height",
                              "3", "--layout", "rows", "-o", picture});
    EXPECT_EQ(wrong.exitStatus, 1);
    EXPECT_EQ(wrong.err, "lcdpage-convert: " + text +
                             ": _icon_data has 4 bytes, but a picture of 12 x 3 pixels in the "
                             "rows layout needs 6\n");
}

TEST_F(DecodeConvertTest, UsageErrorsAndAMissingTextAreRefused)
{
    const struct {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string message;
    } cases[] = {
        {{"--decode", "t.h"}, 2, "--decode needs -o PICTURE, a .pbm or .png file"},
        {{"--decode", "t.h", "-o", "t.gif"}, 2, "picture file 't.gif' must end in .pbm or .png"},
        {{"--decode", "t.h", "-o", "t.pbm", "logo.bmp"},
         2,
         "--decode reads no PICTURE, but 'logo.bmp' is given"},
        {{"--decode", "t.h", "-o", "t.pbm", "--invert"},
         2,
         "--decode cannot be combined with --invert"},
        {{"--decode", "t.h", "-o", "t.pbm", "--ram-width", "8", "--chip-width", "4"},
         2,
         "--chip-width cannot be combined with --ram-width"},
        {{"--width", "5", "logo.bmp"}, 2, "--width applies to --decode only"},
        {{"--compress", "lz", "logo.bmp"}, 2, "unknown compression 'lz' (rle)"},
        {{"--decode", "{dir}/missing.h", "-o", "{dir}/t.pbm"},
         1,
         "{dir}/missing.h: cannot open the file: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramResult run = RunProgram(kConvert, InFolder(dir_, c.arguments));
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_THAT(run.err,
                    testing::StartsWith("lcdpage-convert: " + InFolder(dir_, c.message) + "\n"));
    }
}

// ImageMagick's XBM of a picture decodes in one run to the picture, saying where its size
// and layout came from.
TEST_F(DecodeConvertTest, ImageMagicksXbmDecodesByTheSizeItStates)
{
    const struct {
        const char* picture;
        const char* size;
    } cases[] = {{"scatter", "21 x 16"}, {"odd", "13 x 11"}, {"wide", "150 x 24"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string xbm = dir_ + "/magick.xbm";
        const std::string preview = dir_ + "/preview.pbm";
        const std::string decoded = dir_ + "/decoded.pbm";
        const std::string bmp = dir_ + "/" + c.picture + ".bmp";
        ASSERT_EQ(RunProgram("convert", {bmp, xbm}).exitStatus, 0);
        ASSERT_EQ(RunProgram(kConvert, {"--layout", "rows", "--preview", preview, "-o",
                                        dir_ + "/text.h", bmp})
                      .exitStatus,
                  0);
        const ProgramResult run = RunProgram(kConvert, {"--decode", xbm, "-o", decoded});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "lcdpage-convert: " + xbm + ": magick_bits is " + c.size +
                               " pixels by magick_width and magick_height, the xbm layout that "
                               "XBM's names mean\n");
        EXPECT_EQ(ReadFile(decoded), ReadFile(preview));
    }
}

// ImageMagick writes its own XBM of a picture; it converts as the picture does.
TEST_F(DecodeConvertTest, ImageMagicksXbmConvertsAsThePicture)
{
    for (const char* picture : {"scatter", "odd", "wide"}) {
        SCOPED_TRACE(picture);
        const std::string png = dir_ + "/magick.png";
        const std::string xbm = dir_ + "/magick.xbm";
        ASSERT_EQ(RunProgram("convert", {dir_ + "/" + picture + ".bmp", png}).exitStatus, 0);
        ASSERT_EQ(RunProgram("convert", {png, xbm}).exitStatus, 0);
        const ProgramResult fromPng = RunProgram(kConvert, {"--pad", "--layout", "rows", png});
        const ProgramResult fromXbm = RunProgram(kConvert, {"--pad", "--layout", "rows", xbm});
        ASSERT_EQ(fromXbm.exitStatus, 0) << fromXbm.err;
        std::string expected = fromPng.out;
        expected.replace(expected.find("magick.png"), 10, "magick.xbm");
        EXPECT_EQ(fromXbm.out, expected);
    }
}

} // namespace
