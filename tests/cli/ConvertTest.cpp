#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/GifWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kHint = "Try 'lcdpage-convert --help' for more information.\n";

// The picture files every case may name as {dir}/NAME.
class ConvertTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = MakeTemporaryFolder();
        // Columns: top pixel only, all black, bottom pixel only.
        const OneBitBmp logo{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}};
        logo.Write(dir_ + "/logo.bmp");
        std::vector<std::uint8_t> cut = logo.Bytes();
        cut.resize(cut.size() - 10);
        OneBitBmp::WriteBytes(dir_ + "/cut.bmp", cut);
        // A one-pixel black border, two bands high.
        OneBitBmp{DrawRows(4, 16, [](std::int32_t x, std::int32_t y) {
            return x == 0 || x == 3 || y == 0 || y == 15;
        })}.Write(dir_ + "/frame.bmp");
        OneBitBmp{std::vector<std::string>(12, "########")}.Write(dir_ + "/tall12.bmp");
        for (const char* name : {"rgb24.bmp", "icon.ico"})
            std::filesystem::copy_file(std::string(LCDPAGE_TEST_DATA "/cli/") + name,
                                       dir_ + "/" + name);
        std::filesystem::copy_file(dir_ + "/rgb24.bmp", dir_ + "/my rgb24.bmp");
        std::filesystem::copy_file(dir_ + "/logo.bmp", dir_ + "/my logo.bmp");
        std::filesystem::copy_file(dir_ + "/logo.bmp", dir_ + "/caf\xe9.bmp");
    }

    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::string Expand(std::string text) { return InFolder(dir_, std::move(text)); }

    static ProgramResult Convert(const std::vector<std::string>& arguments,
                                 const std::string& outputPath = {})
    {
        return RunProgram(kConvert, InFolder(dir_, arguments), outputPath);
    }

    static inline std::string dir_;
};

std::string WithCrLf(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

const std::string kFrameProgmem = "// LCD data for image frame.bmp\n"
                                  "#include <avr/pgmspace.h>\n"
                                  "#define IMAGE_HEIGHT 16\n"
                                  "#define IMAGE_WIDTH 4\n"
                                  "static const unsigned char image[] PROGMEM = {\n"
                                  "0xFF, 0x01, 0x01, 0xFF,\n"
                                  "0xFF, 0x80, 0x80, 0xFF\n"
                                  "} ;\n";

const std::string kFrameConstSplash = "// LCD data for image frame.bmp\n"
                                      "#define SPLASH_HEIGHT 16\n"
                                      "#define SPLASH_WIDTH 4\n"
                                      "static const unsigned char splash[] = {\n"
                                      "0xFF, 0x01, 0x01, 0xFF,\n"
                                      "0xFF, 0x80, 0x80, 0xFF\n"
                                      "} ;\n";

const std::string kLogoProgmem = "// LCD data for image logo.bmp\n"
                                 "#include <avr/pgmspace.h>\n"
                                 "#define IMAGE_HEIGHT 8\n"
                                 "#define IMAGE_WIDTH 3\n"
                                 "static const unsigned char image[] PROGMEM = {\n"
                                 "0x01, 0xFF, 0x80\n"
                                 "} ;\n";

const std::string kLogoNamed = "// LCD data for image logo.bmp\n"
                               "#include <avr/pgmspace.h>\n"
                               "#define LOGO_2_HEIGHT 8\n"
                               "#define LOGO_2_WIDTH 3\n"
                               "static const unsigned char Logo_2[] PROGMEM = {\n"
                               "0x01, 0xFF, 0x80\n"
                               "} ;\n";

// A run that succeeds writes text on standard output and nothing on standard error;
// one that fails writes nothing on standard output and its message on standard error.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string text;
    bool wholeText = true;
};

std::vector<Case> Cases()
{
    const std::string logoClassic = ReadFile(LCDPAGE_TEST_DATA "/golden/logo-3x8.c");
    const std::string invalidName = "': it must be ASCII letters and digits with single '_' "
                                    "between them, start with a letter and be no C or C++ "
                                    "keyword\n";
    return {
        {"progmem by default, the window's bytes", {"{dir}/logo.bmp"}, 0, kLogoProgmem},
        {"classic style, the window's lines",
         {"--style", "classic", "{dir}/logo.bmp"},
         0,
         logoClassic},
        {"crlf and classic give the window's text",
         {"--crlf", "--style", "classic", "{dir}/logo.bmp"},
         0,
         WithCrLf(logoClassic)},
        {"progmem style", {"--style", "progmem", "{dir}/frame.bmp"}, 0, kFrameProgmem},
        {"const style with a name",
         {"--style=const", "--name=splash", "{dir}/frame.bmp"},
         0,
         kFrameConstSplash},
        {"name upper-cased for the constants",
         {"--name", "Logo_2", "{dir}/logo.bmp"},
         0,
         kLogoNamed},
        {"options after the picture", {"{dir}/logo.bmp", "--name", "Logo_2"}, 0, kLogoNamed},
        {"picture after --", {"--", "{dir}/logo.bmp"}, 0, kLogoProgmem},

        {"24-bit picture refused",
         {"{dir}/rgb24.bmp"},
         1,
         "lcdpage-convert: {dir}/rgb24.bmp: Only monochrome images can be processed\n"
         "--threshold N or --dither METHOD makes any picture one-bit.\n"},
        {"height not a multiple of 8 refused",
         {"--crlf", "{dir}/tall12.bmp"},
         1,
         "lcdpage-convert: {dir}/tall12.bmp: Image height must be a multiple of 8\n"
         "--pad adds white rows at the bottom up to a multiple of 8.\n"},
        {"icon refused as the window refuses it",
         {"{dir}/icon.ico"},
         1,
         "lcdpage-convert: {dir}/icon.ico: Only monochrome images can be processed\n"
         "--threshold N or --dither METHOD makes any picture one-bit.\n"},
        {"missing picture", {"{dir}/none.bmp"}, 1, "lcdpage-convert: {dir}/none.bmp: ", false},
        {"truncated picture", {"{dir}/cut.bmp"}, 1, "lcdpage-convert: {dir}/cut.bmp: ", false},
        {"picture name with a space quoted",
         {"{dir}/my rgb24.bmp"},
         1,
         "lcdpage-convert: '{dir}/my rgb24.bmp': Only monochrome images can be processed\n"
         "--threshold N or --dither METHOD makes any picture one-bit.\n"},
        {"missing picture's name quoted",
         {"{dir}/it's\nnone.bmp"},
         1,
         "lcdpage-convert: '{dir}/it'\\''s'$'\\n''none.bmp': ",
         false},
        {"quoted in messages only, not in the text",
         {"{dir}/my logo.bmp"},
         0,
         "// LCD data for image my logo.bmp\n",
         false},
        {"name not in UTF-8 written with '?' for its stray byte",
         {"{dir}/caf\xe9.bmp"},
         0,
         "// LCD data for image caf?.bmp\n",
         false},
        {"empty picture name quoted",
         {""},
         1,
         "lcdpage-convert: '': no file extension to tell the kind of picture",
         false},
        {"unknown kind of picture",
         {"{dir}/logo.tif"},
         1,
         "lcdpage-convert: {dir}/logo.tif: ",
         false},

        {"name not an identifier",
         {"--name", "2logo", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name '2logo" + invalidName + kHint},
        {"name a keyword",
         {"--name=static", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name 'static" + invalidName + kHint},
        {"name empty",
         {"--name=", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name '" + invalidName + kHint},
        {"name a C++ keyword",
         {"--name", "class", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name 'class" + invalidName + kHint},
        {"name asm",
         {"--name=asm", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name 'asm" + invalidName + kHint},
        {"name reserved, two underscores",
         {"--name", "__flash", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name '__flash" + invalidName + kHint},
        {"name reserved, underscore and capital",
         {"--name", "_Accum", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name '_Accum" + invalidName + kHint},
        {"name whose constants would be reserved",
         {"--name", "logo_", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name 'logo_" + invalidName + kHint},
        {"name with a control character shown escaped",
         {"--name", "a\nb", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name 'a'$'\\n''b" + invalidName + kHint},
        {"unknown style",
         {"--style", "PROGMEM", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: unknown style 'PROGMEM' (classic, progmem or const)\n" + kHint},
        {"unknown option",
         {"--verbose", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: unknown option '--verbose'\n" + kHint},
        {"unknown option with an escape sequence",
         {"--x\x1b[2J", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: unknown option '--x'$'\\033''[2J'\n" + kHint},
        {"option value missing",
         {"{dir}/logo.bmp", "-o"},
         2,
         "lcdpage-convert: option -o needs a value\n" + kHint},
        {"flag given a value",
         {"--crlf=yes", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: option --crlf takes no value\n" + kHint},
        {"no picture", {"--crlf"}, 2, "lcdpage-convert: no PICTURE given\n" + kHint},
        {"usage error before any loading",
         {"{dir}/none.bmp", "--style", "x"},
         2,
         "lcdpage-convert: unknown style 'x'",
         false},

        {"help", {"--help"}, 0, "Usage: lcdpage-convert [OPTIONS] PICTURE...\n", false},
        {"help wins over the rest", {"-h", "{dir}/none.bmp"}, 0, "Usage: ", false},
        {"version", {"--version"}, 0, "lcdpage-convert 1.0.0\n"},
    };
}

TEST_F(ConvertTest, Cases)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        const std::string text = Expand(c.text);
        const std::string& written = c.exitStatus == 0 ? result.out : result.err;
        const std::string& silent = c.exitStatus == 0 ? result.err : result.out;
        if (c.wholeText)
            EXPECT_EQ(written, text);
        else
            EXPECT_THAT(written, testing::StartsWith(text));
        EXPECT_EQ(silent, "");
    }
}

// A refusal whose remedy is not plain says what to do: the options to add, the values and
// the range an option takes, what to do with a file. Run by a CMake function, the options
// are those of its OPTIONS.
TEST_F(ConvertTest, RefusalsSayTheNextStep)
{
    WriteFile(dir_ + "/pam.pnm", "P7\nWIDTH 1\n");
    WriteFile(dir_ + "/my-logo.bmp", ReadFile(dir_ + "/logo.bmp"));
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool fromCMake;
        std::string err;
    } cases[] = {
        {"options that would convert it",
         {"{dir}/rgb24.bmp", "{dir}/logo.bmp", "{dir}/icon.ico"},
         false,
         "lcdpage-convert: {dir}/rgb24.bmp: Only monochrome images can be processed\n"
         "lcdpage-convert: {dir}/icon.ico: Only monochrome images can be processed\n"
         "--threshold N or --dither METHOD makes any picture one-bit.\n"},
        {"the same from CMake",
         {"{dir}/rgb24.bmp"},
         true,
         "lcdpage-convert: {dir}/rgb24.bmp: Only monochrome images can be processed\n"
         "OPTIONS --threshold N or OPTIONS --dither METHOD makes any picture one-bit.\n"},
        {"an option the font needs",
         {"--font", dejaVu},
         false,
         "lcdpage-convert: " + dejaVu +
             " is a scalable font: it needs a size (--size PX gives it in pixels per em)\n"},
        {"the same from CMake",
         {"--font", dejaVu},
         true,
         "lcdpage-convert: " + dejaVu +
             " is a scalable font: it needs a size (OPTIONS --size PX gives it in pixels per "
             "em)\n"},
        {"every value an option takes",
         {"--fit", "panel", "{dir}/logo.bmp"},
         false,
         "lcdpage-convert: invalid fit size 'panel' (WxH, each from 1 to 16384, or display)\n" +
             kHint},
        {"the range of a number",
         {"--canvas", "0x8", "{dir}/logo.bmp"},
         false,
         "lcdpage-convert: invalid canvas size '0x8' (WxH, each from 1 to 16384, or display)\n" +
             kHint},
        {"a file of a kind it does not read",
         {"{dir}/pam.pnm"},
         false,
         "lcdpage-convert: {dir}/pam.pnm: unsupported PNM file: PAM (P7) pictures\n"
         "Save it again as a PNG or BMP file.\n"},
        {"two files that would declare one name",
         {"{dir}/my-logo.bmp", "{dir}/my logo.bmp", "{dir}/my rgb24.bmp"},
         false,
         "lcdpage-convert: {dir}/my-logo.bmp and '{dir}/my logo.bmp' would both be named my_logo "
         "(rename one of the files)\n" +
             kHint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = InFolder(dir_, c.arguments);
        if (c.fromCMake)
            arguments.insert(arguments.begin(), {"LCDPAGE_CALLER=cmake", kConvert});
        const ProgramResult result = RunProgram(c.fromCMake ? "/usr/bin/env" : kConvert, arguments);
        EXPECT_NE(result.exitStatus, 0);
        EXPECT_EQ(result.err, Expand(c.err));
        EXPECT_EQ(result.out, "");
    }
}

// The same 10 x 16 picture in each file, so the texts differ only in their first line.
TEST_F(ConvertTest, OneBitPngAndPbmFilesConvertAsAOneBitBmpDoes)
{
    const struct {
        const char* picture;
        const char* golden;
    } cases[] = {
        {"png/onebit-grey.png", "onebit-grey.c"},
        {"png/onebit-palette.png", "onebit-palette.c"},
        {"png/onebit-interlaced.png", "onebit-interlaced.c"},
        {"pnm/frame-plain.pbm", "frame-plain.c"},
        {"pnm/frame-raw.pbm", "frame-raw.c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const ProgramResult result =
            Convert({"--style", "classic", std::string(LCDPAGE_TEST_DATA "/") + c.picture});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, ReadFile(std::string(LCDPAGE_TEST_DATA "/golden/") + c.golden));
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(ConvertTest, OtherPngJpegAndPnmPicturesAreRefusedWithTheirReason)
{
    const std::string data = LCDPAGE_TEST_DATA "/";
    const std::string cut = ReadFile(data + "png/onebit-grey.png");
    WriteFile(dir_ + "/cut.png", cut.substr(0, cut.size() - 1));
    const std::string notOneBit = "Only monochrome images can be processed\n"
                                  "--threshold N or --dither METHOD makes any picture one-bit.";
    const struct {
        std::string picture;
        std::string message;
    } cases[] = {
        {data + "png/suite/basn2c08.png", notOneBit},
        {data + "jpeg/colour.jpg", notOneBit},
        {data + "pnm/ramp-raw.pgm", notOneBit},
        {data + "pnm/colour-plain.ppm", notOneBit},
        {data + "png/suite/xcsn0g01.png", "damaged PNG file: a chunk's checksum does not match"},
        {dir_ + "/cut.png", "damaged PNG file: the file ends before its end chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const ProgramResult result = Convert({c.picture});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "lcdpage-convert: " + c.picture + ": " + c.message + "\n");
    }
}

// Each kind refused from its header beyond the limit and converted within it: a
// 16384 x 1024 PBM, a 2 MB one-bit picture, and a two-colour 4096 x 1024 GIF, which is
// read whole on opening and composed on a screen of RGBA (16.5 MB).
// Into a file, a picture's text is written as the picture is decoded: a picture found
// damaged after its first rows is refused as on standard output, and the file stays as it
// was, with nothing left beside it; a whole one goes through the same way.
TEST_F(ConvertTest, APictureRefusedAfterItsFirstRowsLeavesTheOutputAsItWas)
{
    const std::string pbm = dir_ + "/cut.pbm";
    WriteFile(pbm, "P4 64 64\n" + std::string(8 * 40, '\x0F'));
    const std::string output = dir_ + "/out.c";
    WriteFile(output, "kept");
    const auto files = [&] {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_))
            ++count;
        return count;
    };
    const std::size_t before = files();
    const ProgramResult toOutput = Convert({pbm});
    const ProgramResult refused = Convert({"-o", output, pbm});
    EXPECT_EQ(files(), before);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, toOutput.err);
    EXPECT_THAT(refused.err, testing::StartsWith("lcdpage-convert: " + pbm + ": "));
    EXPECT_EQ(ReadFile(output), "kept");
    WriteFile(pbm, "P4 64 64\n" + std::string(8 * 64, '\x0F'));
    EXPECT_EQ(Convert({"-o", output, pbm}).exitStatus, 0);
    EXPECT_EQ(ReadFile(output), Convert({pbm}).out);
}

TEST_F(ConvertTest, APictureBeyondTheMemoryLimitIsRefusedFromItsHeader)
{
    const std::string pbm = dir_ + "/wide.pbm";
    const std::string header = "P4 16384 1024\n";
    WriteFile(pbm, header);
    std::filesystem::resize_file(pbm, header.size() + 16384 / 8 * 1024);
    const std::string gif = dir_ + "/wide.gif";
    gif_writer::Frame frame;
    frame.width = 4096;
    frame.height = 1024;
    frame.pixels.assign(4096 * 1024, 1);
    OneBitBmp::WriteBytes(
        gif, gif_writer::Encode({4096, 1024, {{0, 0, 0}, {255, 255, 255}}, 0, {frame}}));
    const struct {
        std::string picture;
        const char* refusedLimit;
        const char* needed;
        const char* convertedLimit;
    } cases[] = {
        {pbm, "1", "3", "3"},
        {gif, "16", "17", "17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const ProgramResult refused = Convert(
            {"--max-memory", c.refusedLimit, "--threshold", "128", "--layout", "rows", c.picture});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err, "lcdpage-convert: " + c.picture + ": decoding the picture needs " +
                                   c.needed + " MB of memory, more than the limit of " +
                                   c.refusedLimit + " MB\n--max-memory MB raises the limit.\n");
        const ProgramResult converted = Convert({"--max-memory", c.convertedLimit, "--threshold",
                                                 "128", "--layout", "rows", c.picture});
        EXPECT_EQ(converted.exitStatus, 0) << converted.err;
    }
    EXPECT_EQ(Convert({"--max-memory", "0", pbm}).exitStatus, 2);
}

// The stages after decoding count too: a picture of a few bytes resized, fitted or put on
// a canvas beyond the limit is refused before the stage allocates, and the output stays.
TEST_F(ConvertTest, AStageBeyondTheMemoryLimitIsRefusedAndTheOutputStays)
{
    const std::string pbm = dir_ + "/small.pbm";
    WriteFile(pbm, std::string("P4 8 8\n") + std::string(8, '\0'));
    const std::string output = dir_ + "/out.h";
    const struct {
        std::vector<std::string> options;
        const char* stage;
    } cases[] = {
        {{"--resize", "4096x4096"}, "resizing the picture"},
        {{"--fit", "4096x4096"}, "fitting the picture"},
        {{"--canvas", "4096x4096"}, "putting the picture on its canvas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        WriteFile(output, "kept");
        std::vector<std::string> arguments = {"--max-memory", "1", "-o", output, pbm};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramResult refused = Convert(arguments);
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err, "lcdpage-convert: " + pbm + ": " + c.stage +
                                   " needs 3 MB of memory, more than the limit of 1 MB\n"
                                   "--max-memory MB raises the limit.\n");
        EXPECT_EQ(ReadFile(output), "kept");
        arguments[1] = "3";
        const ProgramResult converted = Convert(arguments);
        EXPECT_EQ(converted.exitStatus, 0) << converted.err;
        EXPECT_NE(ReadFile(output), "kept");
    }
}

TEST_F(ConvertTest, OutputFileHoldsTheTextWithUsualPermissions)
{
    const std::string folder = MakeTemporaryFolder();
    const mode_t oldMask = ::umask(027);
    const ProgramResult result =
        Convert({"--style", "progmem", "-o", folder + "/frame.c", "{dir}/frame.bmp"});
    ::umask(oldMask);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(folder + "/frame.c"), kFrameProgmem);
    struct stat info {};
    ASSERT_EQ(::stat((folder + "/frame.c").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "a temporary file was left behind";
    std::filesystem::remove_all(folder);
}

TEST_F(ConvertTest, FailedRunLeavesAnExistingOutputFileAlone)
{
    const std::vector<std::vector<std::string>> failures = {
        {"{dir}/rgb24.bmp"},
        {"{dir}/tall12.bmp"},
        {"{dir}/none.bmp"},
        {"{dir}/cut.bmp"},
        {"--name", "2x", "{dir}/logo.bmp"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.front() + (failure.size() > 1 ? " ..." : ""));
        const std::string folder = MakeTemporaryFolder();
        const std::string target = folder + "/image.c";
        WriteFile(target, "keep me\n");
        std::vector<std::string> arguments = {"-o", target};
        arguments.insert(arguments.end(), failure.begin(), failure.end());
        const ProgramResult result = Convert(arguments);
        EXPECT_NE(result.exitStatus, 0);
        EXPECT_EQ(ReadFile(target), "keep me\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
            << "a temporary file was left behind";
        std::filesystem::remove_all(folder);
    }
}

TEST_F(ConvertTest, OutputNamingThePictureLeavesItAlone)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string picture = ReadFile(dir_ + "/logo.bmp");
    WriteFile(folder + "/logo.bmp", picture);
    for (const std::string& output : {folder + "/logo.bmp", folder + "/./logo.bmp"}) {
        SCOPED_TRACE(output);
        const ProgramResult result = Convert({"-o", output, folder + "/logo.bmp"});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, "lcdpage-convert: -o " + output + " would replace the picture " +
                                  folder + "/logo.bmp\n" + kHint);
        EXPECT_EQ(ReadFile(folder + "/logo.bmp"), picture);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(ConvertTest, FullStandardOutputFails)
{
    struct Failure {
        const char* name;
        std::vector<std::string> arguments;
        std::string outputPath;
        std::string err;
    };
    const Failure failures[] = {
        {"standard output full",
         {"{dir}/logo.bmp"},
         "/dev/full",
         "lcdpage-convert: standard output: write failed: No space left on device\n"},
        {"help on a full standard output",
         {"--help"},
         "/dev/full",
         "lcdpage-convert: standard output: write failed: No space left on device\n"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        const ProgramResult result = Convert(failure.arguments, failure.outputPath);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, failure.err);
    }
}

// Lines as wide as pictures may be, more text than the converter buffers at once.
TEST_F(ConvertTest, WidePictureComesOutWhole)
{
    constexpr std::int32_t kWidth = 16'000;
    constexpr std::int32_t kHeight = 96;
    const std::string folder = MakeTemporaryFolder();
    OneBitBmp{DrawRows(kWidth, kHeight, [](std::int32_t x, std::int32_t y) {
        return y % 8 == x % 8;
    })}.Write(folder + "/wide.bmp");
    const ProgramResult result = Convert({folder + "/wide.bmp"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    const char* items[] = {"0x01", "0x02", "0x04", "0x08", "0x10", "0x20", "0x40", "0x80"};
    std::string line;
    for (std::int32_t x = 0; x < kWidth; ++x) {
        if (x != 0)
            line += ", ";
        line += items[x % 8];
    }
    std::string data;
    for (std::int32_t page = 0; page < kHeight / 8; ++page)
        data += line + (page + 1 < kHeight / 8 ? ",\n" : "\n");
    EXPECT_TRUE(
        result.out.ends_with("static const unsigned char image[] PROGMEM = {\n" + data + "} ;\n"));
    EXPECT_GT(result.out.size(), std::size_t{1} << 20);
    std::filesystem::remove_all(folder);
}

} // namespace
