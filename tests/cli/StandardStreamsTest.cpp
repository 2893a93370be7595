#include "tests/cli/CliSupport.h"
#include "tests/support/BdfWriter.h"
#include "tests/support/BmpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kConvert = LCDPAGE_CONVERT;

// The largest stream a picture is read from, as the converter's refusals give it.
constexpr std::uint64_t kLargestStream = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);

// A picture or a font as "-", from a shell, in {dir}: the pictures' folder, where the converter
// runs.
struct StreamCase {
    const char* name;
    // The shell command, CONVERT standing for the converter and its arguments; {data} is
    // the test data, {tty} a terminal.
    std::string command;
    std::vector<std::string> arguments;
    // When set: the run gives what the converter gives for this file in place of the
    // last "-", the file's name replaced by "-" in the text and the messages.
    std::string sameAsFile;
    int exitStatus = 0;
    std::string out = {};
    std::string err = {};
};

void PrintTo(const StreamCase& streamCase, std::ostream* out)
{
    *out << streamCase.name;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

const std::string kLogoText = LCDPAGE_TEST_DATA "/golden/logo-3x8.c";
const std::string kHint = "Try 'lcdpage-convert --help' for more information.\n";

const StreamCase kCases[] = {
    {"BMP through a pipe", "cat logo.bmp | CONVERT", {"-"}, "logo.bmp"},
    {"icon", "cat '{data}/cli/icon.ico' | CONVERT", {"--threshold", "128", "-"}, "icon.ico"},
    {"EMF", "cat '{data}/picture/drawing.emf' | CONVERT", {"-"}, "drawing.emf"},
    {"WMF", "cat '{data}/picture/drawing.wmf' | CONVERT", {"-"}, "drawing.wmf"},
    {"PNG", "cat '{data}/png/onebit-palette.png' | CONVERT", {"--art", "-"}, "onebit-palette.png"},
    {"JPEG", "cat '{data}/jpeg/grey.jpg' | CONVERT", {"--dither", "atkinson", "-"}, "grey.jpg"},
    {"raw PBM", "cat '{data}/pnm/frame-raw.pbm' | CONVERT", {"-"}, "frame-raw.pbm"},
    {"plain PGM",
     "cat '{data}/pnm/ramp-plain.pgm' | CONVERT",
     {"--threshold=90", "-"},
     "ramp-plain.pgm"},
    {"file redirected", "CONVERT < logo.bmp", {"-"}, "logo.bmp"},
    {"damaged BMP, its message naming -", "head -c 40 logo.bmp | CONVERT", {"-"}, "cut.bmp"},
    {"-o - is standard output",
     "CONVERT < logo.bmp",
     {"-o", "-", "--style", "classic", "-"},
     "",
     0,
     Replace(ReadFile(kLogoText), "logo.bmp", "-")},
    {"-o - with a picture file",
     "CONVERT",
     {"-o", "-", "--style", "classic", "logo.bmp"},
     "",
     0,
     ReadFile(kLogoText)},
    {"among several pictures, an array named image",
     "CONVERT < logo.bmp",
     {"frame.bmp", "-"},
     "",
     0,
     "// LCD data for image frame.bmp\n#include <avr/pgmspace.h>\n#define FRAME_HEIGHT 16\n"
     "#define FRAME_WIDTH 4\nstatic const unsigned char frame[] PROGMEM = {\n0xFF, 0x01, 0x01, "
     "0xFF,\n"
     "0xFF, 0x80, 0x80, 0xFF\n} ;\n\n// LCD data for image -\n#define IMAGE_HEIGHT 8\n"
     "#define IMAGE_WIDTH 3\nstatic const unsigned char image[] PROGMEM = {\n0x01, 0xFF, 0x80\n} "
     ";\n"},

    {"given twice",
     "CONVERT < logo.bmp",
     {"-", "-"},
     "",
     2,
     "",
     "lcdpage-convert: - (standard input) can be given as a picture once only\n" + kHint},
    {"empty",
     "CONVERT < /dev/null",
     {"-"},
     "",
     1,
     "",
     "lcdpage-convert: -: standard input is empty\n"},
    {"of no kind it reads",
     "echo 'not a picture' | CONVERT",
     {"-"},
     "",
     1,
     "",
     "lcdpage-convert: -: standard input begins as no kind of picture it reads (.bmp, "},
    {"a terminal",
     "CONVERT < {tty}",
     {"-"},
     "",
     1,
     "",
     "lcdpage-convert: -: standard input is a terminal, not a picture\n"},
    {"closed",
     "CONVERT <&-",
     {"-"},
     "",
     1,
     "",
     "lcdpage-convert: -: cannot read standard input: Bad file descriptor\n"},
    {"a folder",
     "CONVERT < .",
     {"-"},
     "",
     1,
     "",
     "lcdpage-convert: -: cannot read standard input: Is a directory\n"},
    {"redirected file larger than any picture, refused unread",
     "CONVERT < huge.bmp",
     {"-"},
     "",
     1,
     "",
     "lcdpage-convert: -: standard input is too large for a picture (" +
         std::to_string(kLargestStream + 1) + " bytes)\n"},
    {"endless stream, refused after one byte more than any picture needs",
     "{ printf BM; cat /dev/zero; } | CONVERT",
     {"-"},
     "",
     1,
     "",
     "lcdpage-convert: -: standard input is too large for a picture (more than " +
         std::to_string(kLargestStream) + " bytes)\n"},
    {"-o naming the file redirected in",
     "CONVERT < logo.bmp",
     {"-o", "logo.bmp", "-"},
     "",
     2,
     "",
     "lcdpage-convert: -o logo.bmp would replace the picture - (standard input)\n" + kHint},

    {"TTF font through a pipe",
     "cat DejaVuSans.ttf | CONVERT",
     {"--name", "f", "--size", "8", "--chars", "65-70", "--art", "--font", "-"},
     "DejaVuSans.ttf"},
    {"BDF font through a pipe, gfx format",
     "cat t.bdf | CONVERT",
     {"--name", "f", "--chars", "84", "--font-format", "gfx", "--font", "-"},
     "t.bdf"},
    {"font without --name, an array named font",
     "cat t.bdf | CONVERT",
     {"--chars", "84", "--font", "-"},
     "",
     0,
     "// LCD font -, 8 px, cells, characters 0x54\n#include <avr/pgmspace.h>\n"
     "#define FONT_8PX_HEIGHT 8\n#define FONT_8PX_BASELINE 6\n#define FONT_8PX_FIRST 0x54\n"
     "#define FONT_8PX_LAST 0x54\nstatic const uint8_t font_8px_widths[] PROGMEM = {\n4\n} ;\n"
     "static const uint16_t font_8px_offsets[] PROGMEM = {\n0\n} ;\n"
     "static const unsigned char font_8px[] PROGMEM = {\n"
     "0x08, 0x38, 0x08, 0x00\n} ;\n"},
    {"damaged font, its message naming -",
     "head -c 300000 DejaVuSans.ttf | CONVERT",
     {"--size", "8", "--font", "-"},
     "",
     1,
     "",
     "lcdpage-convert: damaged font file: -\n"},
    {"empty font",
     "CONVERT < /dev/null",
     {"--size", "8", "--font", "-"},
     "",
     1,
     "",
     "lcdpage-convert: -: standard input is empty\n"},
    {"font from a terminal",
     "CONVERT < {tty}",
     {"--font", "-"},
     "",
     1,
     "",
     "lcdpage-convert: -: standard input is a terminal, not a font\n"},
    {"-o naming the font redirected in",
     "CONVERT < t.bdf",
     {"-o", "t.bdf", "--chars", "84", "--font", "-"},
     "",
     2,
     "",
     "lcdpage-convert: -o t.bdf would replace the font file - (standard input)\n" + kHint},
};

// The folder's files and their sizes: a run leaves them as they were.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        lines.push_back(entry.path().filename().string() + " " +
                        std::to_string(fs::file_size(entry.path())));
    std::sort(lines.begin(), lines.end());
    return lines;
}

class StandardStreamsTest : public testing::TestWithParam<StreamCase> {
protected:
    static void SetUpTestSuite()
    {
        dir_ = MakeTemporaryFolder();
        const OneBitBmp logo{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}};
        logo.Write(dir_ + "/logo.bmp");
        std::vector<std::uint8_t> cut = logo.Bytes();
        cut.resize(40);
        OneBitBmp::WriteBytes(dir_ + "/cut.bmp", cut);
        OneBitBmp{DrawRows(4, 16, [](std::int32_t x, std::int32_t y) {
            return x == 0 || x == 3 || y == 0 || y == 15;
        })}.Write(dir_ + "/frame.bmp");
        for (const char* data :
             {"cli/icon.ico", "picture/drawing.emf", "picture/drawing.wmf",
              "png/onebit-palette.png", "jpeg/grey.jpg", "pnm/frame-raw.pbm", "pnm/ramp-plain.pgm"})
            fs::copy_file(std::string(LCDPAGE_TEST_DATA "/") + data,
                          dir_ + "/" + fs::path(data).filename().string());
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir_ + "/DejaVuSans.ttf");
        WriteFile(dir_ + "/t.bdf", BdfFont(8, 6, 2, {{U'T', 4, 0, 0, {"###", ".#.", ".#."}}}));
        // A hole in the file: no disk space taken.
        OneBitBmp::WriteBytes(dir_ + "/huge.bmp", logo.Bytes());
        fs::resize_file(dir_ + "/huge.bmp", kLargestStream + 1);

        terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_ >= 0 && ::grantpt(terminal_) == 0 && ::unlockpt(terminal_) == 0)
            tty_ = ::ptsname(terminal_);
    }

    static void TearDownTestSuite()
    {
        fs::remove_all(dir_);
        if (terminal_ >= 0)
            ::close(terminal_);
    }

    // The converter with arguments, run by the shell command in the pictures' folder.
    static ProgramResult Run(const std::string& command, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> shell = {
            "-c", "cd \"$DIR\" && " + Replace(command, "CONVERT", "\"$0\" \"$@\""), kConvert};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        ::setenv("DIR", dir_.c_str(), 1);
        return RunProgram("sh", shell);
    }

    static inline std::string dir_;
    static inline int terminal_ = -1;
    static inline std::string tty_;
};

TEST_P(StandardStreamsTest, ReadsStandardInputAsAPictureFile)
{
    const StreamCase& streamCase = GetParam();
    std::string command = Replace(streamCase.command, "{data}", LCDPAGE_TEST_DATA);
    if (command.find("{tty}") != std::string::npos) {
        if (tty_.empty())
            GTEST_SKIP() << "no terminal can be made here";
        command = Replace(command, "{tty}", tty_);
    }
    const std::vector<std::string> before = Listing(dir_);
    const ProgramResult result = Run(command, streamCase.arguments);
    if (!streamCase.sameAsFile.empty()) {
        std::vector<std::string> arguments = streamCase.arguments;
        *std::find(arguments.rbegin(), arguments.rend(), "-") = streamCase.sameAsFile;
        const ProgramResult file = Run("CONVERT", arguments);
        EXPECT_EQ(result.exitStatus, file.exitStatus);
        EXPECT_EQ(result.out, Replace(file.out, streamCase.sameAsFile, "-"));
        EXPECT_EQ(result.err, Replace(file.err, streamCase.sameAsFile, "-"));
    } else {
        EXPECT_EQ(result.exitStatus, streamCase.exitStatus);
        EXPECT_EQ(result.out, streamCase.out);
        if (streamCase.err.ends_with("\n"))
            EXPECT_EQ(result.err, streamCase.err);
        else
            EXPECT_TRUE(result.err.starts_with(streamCase.err)) << result.err;
    }
    EXPECT_EQ(Listing(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, StandardStreamsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
