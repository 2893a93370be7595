#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kHint = "Try 'lcdpage-convert --help' for more information.\n";

class OneBitConvertTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = MakeTemporaryFolder();
        // Columns: top pixel only, all black, bottom pixel only.
        OneBitBmp{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}}.Write(dir_ +
                                                                                  "/logo.bmp");
        OneBitBmp{{"##.", ".#.", ".#.", ".#.", ".##"}}.Write(dir_ + "/logo5.bmp");
        for (const char* name : {"ramp.bmp", "alpha.png", "rgb24.bmp", "icon.ico"})
            std::filesystem::copy_file(std::string(LCDPAGE_TEST_DATA "/cli/") + name,
                                       dir_ + "/" + name);
    }

    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::string Expand(std::string text) { return InFolder(dir_, std::move(text)); }

    static ProgramResult Convert(const std::vector<std::string>& arguments)
    {
        return RunProgram(kConvert, InFolder(dir_, arguments));
    }

    struct GoldenCase {
        const char* name;
        std::vector<std::string> arguments;
        std::string golden;
        std::string err;
    };

    // The golden texts are in the window's classic style.
    static void ExpectGoldenTexts(std::span<const GoldenCase> cases)
    {
        for (const GoldenCase& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> arguments = {"--style", "classic"};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const ProgramResult result = Convert(arguments);
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.out, ReadFile(LCDPAGE_TEST_DATA "/golden/" + c.golden));
            EXPECT_EQ(result.err, Expand(c.err));
        }
    }

    static inline std::string dir_;
};

// ramp.bmp holds every grey level once, column x 16 x to 16 x + 15 top to bottom.
TEST_F(OneBitConvertTest, GoldenTexts)
{
    const GoldenCase cases[] = {
        {"threshold", {"--threshold", "100", "{dir}/ramp.bmp"}, "ramp-threshold-100.c", ""},
        {"ordered dither", {"--dither=ordered", "{dir}/ramp.bmp"}, "ramp-ordered.c", ""},
        {"ordered dither ignores the threshold",
         {"--dither", "ordered", "--threshold", "3", "{dir}/ramp.bmp"},
         "ramp-ordered.c",
         ""},
        {"one-bit picture inverted", {"--invert", "{dir}/logo.bmp"}, "logo-3x8-inverted.c", ""},
        {"one-bit picture padded",
         {"--pad", "{dir}/logo5.bmp"},
         "logo-3x5-padded.c",
         "lcdpage-convert: {dir}/logo5.bmp: padded from 5 to 8 rows\n"},
        {"a height of 8 is not padded", {"--pad", "{dir}/logo.bmp"}, "logo-3x8.c", ""},
    };
    ExpectGoldenTexts(cases);
}

// alpha.png is black in its top four rows and white in the bottom four, with alpha
// 17 x in column x.
TEST_F(OneBitConvertTest, AlphaOverTheBackground)
{
    const GoldenCase cases[] = {
        {"alpha over white by default",
         {"--threshold", "128", "{dir}/alpha.png"},
         "alpha-over-white.c",
         ""},
        {"alpha over white, named",
         {"--threshold=128", "--background", "white", "{dir}/alpha.png"},
         "alpha-over-white.c",
         ""},
        {"alpha over black",
         {"--background", "black", "--threshold", "128", "{dir}/alpha.png"},
         "alpha-over-black.c",
         ""},
    };
    ExpectGoldenTexts(cases);
}

// The comment lines and the preview show the picture as the bytes hold it.
TEST_F(OneBitConvertTest, ArtAndPreviewAfterInvertAndPad)
{
    const std::string folder = MakeTemporaryFolder();
    const ProgramResult result = Convert(
        {"--art", "--invert", "--pad", "--preview", folder + "/logo5.pbm", "{dir}/logo5.bmp"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, Expand("lcdpage-convert: {dir}/logo5.bmp: padded from 5 to 8 rows\n"));
    EXPECT_NE(
        result.out.find("// ..#\n// #.#\n// #.#\n// #.#\n// #..\n// ...\n// ...\n// ...\n"
                        "static const unsigned char image[] PROGMEM = {\n0x1E, 0x00, 0x0F\n} ;\n"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(ReadFile(folder + "/logo5.pbm"),
              std::string("P4\n3 8\n\x20\xA0\xA0\xA0\x80\x00\x00\x00", 15));
    std::filesystem::remove_all(folder);
}

TEST_F(OneBitConvertTest, PadLeavesTheRowLayoutsAlone)
{
    for (const char* layout : {"rows", "xbm"}) {
        SCOPED_TRACE(layout);
        const ProgramResult result = Convert({"--pad", "--layout", layout, "{dir}/logo5.bmp"});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("#define IMAGE_HEIGHT 5\n"), std::string::npos) << result.out;
    }
}

TEST_F(OneBitConvertTest, ThresholdsAtTheEndsOfTheRange)
{
    struct Case {
        const char* threshold;
        const char* item;
    };
    for (const Case c : {Case{"0", "0x00"}, Case{"256", "0xFF"}}) {
        SCOPED_TRACE(c.threshold);
        const ProgramResult result = Convert({"--threshold", c.threshold, "{dir}/ramp.bmp"});
        ASSERT_EQ(result.exitStatus, 0);
        std::string line;
        for (int x = 0; x < 16; ++x)
            line += std::string(x == 0 ? "" : ", ") + c.item;
        EXPECT_NE(result.out.find("{\n" + line + ",\n" + line + "\n} ;\n"), std::string::npos)
            << result.out;
    }
}

TEST_F(OneBitConvertTest, PicturesThatAreNotOneBit)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string err;
    };
    const std::string refused = ": Only monochrome images can be processed\n"
                                "--threshold N or --dither METHOD makes any picture one-bit.\n";
    const Case cases[] = {
        {"colour refused without a conversion option",
         {"--invert", "--pad", "--background", "black", "{dir}/rgb24.bmp"},
         1,
         "lcdpage-convert: {dir}/rgb24.bmp" + refused},
        {"grey palette picture refused without a conversion option",
         {"{dir}/ramp.bmp"},
         1,
         "lcdpage-convert: {dir}/ramp.bmp" + refused},
        {"colour by threshold", {"--threshold", "200", "{dir}/rgb24.bmp"}, 0, ""},
        {"colour by Floyd-Steinberg", {"--dither", "floyd-steinberg", "{dir}/rgb24.bmp"}, 0, ""},
        {"icon by Atkinson", {"--dither", "atkinson", "{dir}/icon.ico"}, 0, ""},
        {"one-bit picture 5 rows high without --pad",
         {"--threshold", "128", "{dir}/logo5.bmp"},
         1,
         "lcdpage-convert: {dir}/logo5.bmp: Image height must be a multiple of 8\n"
         "--pad adds white rows at the bottom up to a multiple of 8.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.err, Expand(c.err));
        if (c.exitStatus == 0)
            EXPECT_TRUE(result.out.ends_with("} ;\n")) << result.out;
        else
            EXPECT_EQ(result.out, "");
    }
}

TEST_F(OneBitConvertTest, UsageErrors)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::string threshold = "' (a whole number from 0 to 256)\n";
    const Case cases[] = {
        {{"--threshold", "257"}, "invalid threshold '257" + threshold},
        {{"--threshold", "-1"}, "invalid threshold '-1" + threshold},
        {{"--threshold", "0x10"}, "invalid threshold '0x10" + threshold},
        {{"--threshold", "1000"}, "invalid threshold '1000" + threshold},
        {{"--threshold", " 12"}, "invalid threshold ' 12" + threshold},
        {{"--threshold="}, "invalid threshold '" + threshold},
        {{"--threshold"}, "option --threshold needs a value\n"},
        {{"--dither", "floyd"}, "unknown dither 'floyd' (floyd-steinberg, atkinson or ordered)\n"},
        {{"--dither", "Ordered"},
         "unknown dither 'Ordered' (floyd-steinberg, atkinson or ordered)\n"},
        {{"--background", "grey"}, "unknown background 'grey' (white or black)\n"},
        {{"--invert=yes"}, "option --invert takes no value\n"},
        {{"--pad=8"}, "option --pad takes no value\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "{dir}/ramp.bmp");
        SCOPED_TRACE(arguments.back());
        const ProgramResult result = Convert(arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, "lcdpage-convert: " + c.err + kHint);
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
