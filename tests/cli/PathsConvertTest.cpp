// The files of one run against each other: a file written that is a file read, or another
// file written, refuses the run before anything is read or written; and every message
// that quotes a file's name or text quotes it with control characters escaped.
#include "tests/cli/CliSupport.h"
#include "tests/support/BdfWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kHint = "Try 'lcdpage-convert --help' for more information.\n";

// The run's files in a folder of their own, which the tests work in, so that a name
// can be given as "a.pbm" or "./a.pbm".
class PathsTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = MakeTemporaryFolder();
        ASSERT_EQ(::chdir(folder_.c_str()), 0);
        WriteFile("logo.pbm", "P1\n1 8\n1 0 0 0 0 0 0 1\n");
        WriteFile("logo.h", "#define IMAGE_HEIGHT 8\n#define IMAGE_WIDTH 1\n"
                            "static prog_uchar image[] = {\n0x81\n} ;\n");
        WriteFile("font.bdf", BdfFont(8, 6, 2, {{U'T', 4, 0, 0, {"###", ".#.", ".#."}}}));
        WriteFile("two.pbm", "P1\n1 8\n1 1 0 0 0 0 0 0\n");
        WriteFile("chars.txt", "T");
        fs::create_directory("sub");
        fs::create_symlink("logo.pbm", "link.pbm");
        fs::create_hard_link("logo.pbm", "hard.pbm");
        fs::create_symlink("font.bdf", "font.pbm");
        fs::create_symlink("logo.h", "text.pbm");
        // Leads to a file that no run has made yet.
        fs::create_symlink("sub/made.pbm", "future.pbm");
    }
    void TearDown() override
    {
        ASSERT_EQ(::chdir("/"), 0);
        fs::remove_all(folder_);
    }

    // Every entry of the folder with what it holds and when it last changed, to the
    // nanosecond: a refused run leaves each as it was, and leaves nothing new.
    std::vector<std::string> Snapshot() const
    {
        std::vector<std::string> lines = {std::string(". ").append(ModificationTime("."))};
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
            const std::string path = entry.path().string();
            std::string line = path + " " + ModificationTime(path);
            if (entry.is_symlink())
                line.append(" -> ").append(fs::read_symlink(entry.path()).string());
            else if (entry.is_regular_file())
                line.append(" ").append(ReadFile(path));
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    static std::string ModificationTime(const std::string& path)
    {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }

    std::string folder_;
};

struct Clash {
    const char* name;
    std::vector<std::string> arguments;
    // A file of the folder on standard input, or none.
    std::string input;
    // The message, after "lcdpage-convert: ".
    std::string message;
};

TEST_F(PathsTest, AFileWrittenThatTheRunReadsOrWritesIsAUsageError)
{
    const Clash clashes[] = {
        {"-o, the picture by another path",
         {"-o", "./logo.pbm", "logo.pbm"},
         "",
         "-o ./logo.pbm would replace the picture logo.pbm"},
        {"-o, the second picture",
         {"-o", "sub/../two.pbm", "logo.pbm", "two.pbm"},
         "",
         "-o sub/../two.pbm would replace the picture two.pbm"},
        {"--preview, the picture through a symbolic link",
         {"--preview", "link.pbm", "logo.pbm"},
         "",
         "--preview link.pbm would replace the picture logo.pbm"},
        {"--emit-decoder, the picture by a hard link",
         {"--compress", "rle", "--emit-decoder", "hard.pbm", "logo.pbm"},
         "",
         "--emit-decoder hard.pbm would replace the picture logo.pbm"},
        {"-o and --emit-decoder, a file yet to be made",
         {"-o", "new.h", "--emit-decoder", "./new.h", "logo.pbm"},
         "",
         "-o new.h and --emit-decoder ./new.h name the same file"},
        {"--preview and --emit-decoder, through a link to a file yet to be made",
         {"--preview", "sub/made.pbm", "--emit-decoder", "future.pbm", "logo.pbm"},
         "",
         "--preview sub/made.pbm and --emit-decoder future.pbm name the same file"},
        {"-o, the font file",
         {"-o", "font.bdf", "--font", "font.bdf"},
         "",
         "-o font.bdf would replace the font file font.bdf"},
        {"--preview, the font file through a symbolic link",
         {"--preview", "font.pbm", "--font", "font.bdf"},
         "",
         "--preview font.pbm would replace the font file font.bdf"},
        {"-o, the character file",
         {"-o", "sub/../chars.txt", "--chars-from", "chars.txt", "--font", "font.bdf"},
         "",
         "-o sub/../chars.txt would replace the character file chars.txt"},
        {"--emit-decoder, the character file",
         {"--compress", "rle", "--emit-decoder", "chars.txt", "--chars-from", "./chars.txt",
          "--font", "font.bdf"},
         "",
         "--emit-decoder chars.txt would replace the character file ./chars.txt"},
        {"--decode's -o, its source, refused before the source is read",
         {"--decode", "logo.pbm", "-o", "logo.pbm"},
         "",
         "-o logo.pbm would replace the C source logo.pbm"},
        {"--decode's -o, its source through a symbolic link",
         {"--decode", "logo.h", "-o", "text.pbm"},
         "",
         "-o text.pbm would replace the C source logo.h"},
        {"-o, the picture that standard input is redirected from",
         {"-o", "hard.pbm", "-"},
         "logo.pbm",
         "-o hard.pbm would replace the picture - (standard input)"},
        {"--emit-decoder, the font that standard input is redirected from",
         {"--emit-decoder", "font.bdf", "--font", "-"},
         "font.bdf",
         "--emit-decoder font.bdf would replace the font file - (standard input)"},
        {"--decode's -o, the source that standard input is redirected from",
         {"--decode", "-", "-o", "text.pbm"},
         "logo.h",
         "-o text.pbm would replace the C source - (standard input)"},
        {"--emit-decoder - beside the text on standard output",
         {"--compress", "rle", "--emit-decoder", "-", "logo.pbm"},
         "",
         "--emit-decoder - and the text would both go to standard output: give the text -o "
         "FILE"},
    };
    for (const Clash& clash : clashes) {
        SCOPED_TRACE(clash.name);
        const std::vector<std::string> before = Snapshot();
        const ProgramResult result = RunProgram(
            kConvert, clash.arguments, {}, clash.input.empty() ? "" : folder_ + "/" + clash.input);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, "lcdpage-convert: " + clash.message + "\n" + kHint);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(PathsTest, StandardStreamsAreNoFileOfTheFolder)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } runs[] = {
        {"-o - and the picture -", {"-o", "-", "-"}},
        {"-o ./-, a file, and the picture -", {"-o", "./-", "-"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const ProgramResult result = RunProgram(kConvert, run.arguments, {}, folder_ + "/logo.pbm");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_NE(ReadFile("-").find("0x81"), std::string::npos) << "./- holds the text of logo.pbm";
}

TEST_F(PathsTest, DecoderHeaderOfDashGoesToStandardOutput)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } runs[] = {
        {"alone", {"--emit-decoder", "-"}},
        {"the text to -o",
         {"--compress", "rle", "-o", "logo.h", "--emit-decoder", "-", "logo.pbm"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const ProgramResult result = RunProgram(kConvert, run.arguments);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_NE(result.out.find("lcdpage_rle_unpack("), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(folder_ + "/-"));
    }
    EXPECT_NE(ReadFile("logo.h").find("#define IMAGE_COMPRESSED"), std::string::npos);
}

struct Escaped {
    const char* name;
    // The file's name and what it holds.
    std::string file;
    std::string text;
    std::vector<std::string> options;
    // The message after "lcdpage-convert: ".
    std::string message;
};

TEST_F(PathsTest, MessagesQuoteNamesAndTextWithControlCharactersEscaped)
{
    const std::string array = "static const unsigned char a[] = {\n";
    const Escaped cases[] = {
        {"ESC in the file's name",
         "\x1b[31mred.h",
         "int x;\n",
         {},
         "$'\\033''[31mred.h': no array of numbers in the text"},
        {"BEL and CR in the name of a file that is not there",
         "",
         "",
         {"--decode", "bell\a\r.h"},
         "'bell'$'\\a\\r''.h': cannot open the file: No such file or directory"},
        {"ESC in a quoted text among the numbers",
         "a.h",
         array + "1, \"\x1b[2J\"};\n",
         {},
         "a.h: line 2: expected a number in the array, found '\"'$'\\033''[2J\"'"},
        {"CR in a quoted text",
         "a.h",
         array + "\"a\rb\"};\n",
         {},
         "a.h: line 2: expected a number in the array, found '\"a'$'\\r''b\"'"},
        {"DEL between the numbers",
         "a.h",
         array + "1 \x7f};\n",
         {},
         "a.h: line 2: expected ',' or '}' in the array, found $'\\177'"},
        {"a C1 control in a long quoted text, cut after it",
         "a.h",
         array + "\"\xc2\x9b"
                 "0123456789abcdefghijk\"};\n",
         {},
         "a.h: line 2: expected a number in the array, found "
         "'\"'$'\\302\\233''0123456789abcdefg'..."},
        {"bytes that are not UTF-8, a character not cut in two",
         "a.h",
         array + "\"\xff"
                 "0123456789abcdefg\xc3\xa4\"};\n",
         {},
         "a.h: line 2: expected a number in the array, found '\"'$'\\377''0123456789abcdefg'..."},
        {"ESC in the array's name asked for",
         "a.h",
         array + "1};\n",
         {"--name", "a\x1b[0m"},
         "a.h: no array named 'a'$'\\033''[0m' in the text, which has a"},
    };
    for (const Escaped& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.options;
        if (!c.file.empty()) {
            WriteFile(c.file, c.text);
            arguments.insert(arguments.begin(), {"--decode", c.file});
        }
        arguments.insert(arguments.end(), {"-o", "out.pbm"});
        const ProgramResult result = RunProgram(kConvert, arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "lcdpage-convert: " + c.message + "\n");
    }
}

} // namespace
