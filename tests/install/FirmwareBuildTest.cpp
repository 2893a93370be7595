// Builds examples/avr-icons against an installed tree: lcdpage_add_pictures() converts its
// pictures into icons.h, avr-gcc builds the firmware, and simavr runs it, which sends
// every byte of every icon back from flash over the serial port.
#include "tests/cli/CliSupport.h"
#include "tests/install/InstallSupport.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/PngWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Here source is a copy of the example that the test may change, and build is the one build folder
// that all its steps go on using.
struct Folders {
    std::string prefix, source, build;
};

// The settings are further -D arguments. CMake keeps them in the cache of the build folder, so a
// setting given once still holds in later builds and in later calls that leave it out.
ProgramResult Configure(const Folders& folders, const std::vector<std::string>& settings = {})
{
    std::vector<std::string> arguments = {"-S",
                                          folders.source,
                                          "-B",
                                          folders.build,
                                          "-DCMAKE_TOOLCHAIN_FILE=" + folders.source +
                                              "/avr-gcc.cmake",
                                          "-DCMAKE_PREFIX_PATH=" + folders.prefix};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    return RunProgram("cmake", arguments);
}

ProgramResult Build(const Folders& folders)
{
    return RunProgram("cmake", {"--build", folders.build});
}

std::string RunFirmware(const Folders& folders)
{
    // The firmware's serial output is taken from what simavr writes to its error stream. A bad
    // exit status is recorded, but the text is still returned, so the caller's comparison shows
    // how far the firmware got.
    const ProgramResult run = RunInSimavr(folders.build + "/avr-icons.elf");
    EXPECT_EQ(run.exitStatus, 0) << "simavr did not finish: " << run.err;
    return SimavrUartText(run.err);
}

// The report the firmware must send for the header's arrays, in their order.
std::string ReportOfHeader(const std::string& header, std::vector<std::string>& names)
{
    // The backreference \1 ties the WIDTH macro to the HEIGHT macro just before it. The array name
    // is a group of its own because its case differs from the macros'. Line ends may be LF or CR
    // LF.
    const std::regex array(R"(#define (\w+)_HEIGHT (\d+)\r?\n#define \1_WIDTH (\d+)\r?\n)"
                           R"(static const unsigned char (\w+)\[\] PROGMEM = \{([^}]*)\})");
    const std::regex hex("0x([0-9A-F]{2})");
    std::string report;
    for (std::sregex_iterator it(header.begin(), header.end(), array), end; it != end; ++it) {
        const std::smatch& match = *it;
        std::vector<int> bytes;
        // This has to be a named string: the inner iterators point into it for as long as the loop
        // runs, and a temporary would be gone by then.
        const std::string values = match[5];
        for (std::sregex_iterator byte(values.begin(), values.end(), hex); byte != end; ++byte)
            bytes.push_back(std::stoi((*byte)[1], nullptr, 16));
        // Names are appended and never cleared here, so a caller that passes the same vector again
        // has to empty it first.
        names.push_back(match[4]);
        // The header gives the height first and UartReport() takes the width first, hence group 3
        // before group 2.
        report += UartReport(match[4], std::stoi(match[3]), std::stoi(match[2]), bytes);
    }
    return report + "END\n";
}

// Every byte value once in the top band and its complement below it.
std::vector<int> PatternBytes()
{
    // The 512 bytes are exactly a picture of 128 x 32: four pages of 128 columns, two for the
    // rising values and two for their complements.
    std::vector<int> bytes;
    for (int x = 0; x < 256; ++x)
        bytes.push_back(x);
    for (int x = 0; x < 256; ++x)
        bytes.push_back(255 - x);
    return bytes;
}

// A one-bit grey PNG: '#' of each row is black.
void WritePng(const std::string& path, const std::vector<std::string>& rows)
{
    OneBitBmp::WriteBytes(path, png_writer::Write(png_writer::FromRows(rows)));
}

// The pattern bytes as a picture 128 wide, the panel's width.
void WritePattern(const std::string& path)
{
    const std::vector<int> bytes = PatternBytes();
    // This undoes the page layout: y / 8 picks the page, x the byte in it and y % 8 the bit. For x
    // = 5 and y = 10 that is byte 1 * 128 + 5 = 133, or 0x85, whose bit 2 is set, so the pixel is
    // set.
    WritePng(path, DrawRows(128, 32, [&bytes](std::int32_t x, std::int32_t y) {
                 return ((bytes[static_cast<std::size_t>((y / 8) * 128 + x)] >> (y % 8)) & 1) != 0;
             }));
}

// Makes a picture newer than the header built from it, however coarse the clock.
void MakeNewerThan(const std::string& picture, const std::string& header)
{
    // The build tool decides by modification times, and a picture written within the same clock
    // tick as the header could pass for unchanged.
    fs::last_write_time(picture, fs::last_write_time(header) + std::chrono::seconds(2));
}

// The steps share one build folder and build on each other: each block starts from the header and
// the cached options that the one before it left, so their order matters.
TEST(FirmwareBuild, ExampleReadsEveryIconBackAndFollowsItsPictures)
{
    const std::string folder = MakeTemporaryFolder();
    const Folders folders{InstallAndMove(), folder + "/avr-icons", folder + "/build"};
    // The test overwrites a picture later on, so it works on a copy and leaves the source tree
    // alone.
    fs::copy(LCDPAGE_SOURCE_DIR "/examples/avr-icons", folders.source, fs::copy_options::recursive);
    const std::string header = folders.build + "/icons.h";
    const std::string bell = folders.source + "/pictures/bell.png";

    ProgramResult step = Configure(folders);
    ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
    step = Build(folders);
    ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
    std::vector<std::string> names;
    EXPECT_EQ(RunFirmware(folders), ReportOfHeader(ReadFile(header), names));
    // The names also prove that the pattern found all three arrays in the header, and in this
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"battery", "bell", "heart"}));

    {
        SCOPED_TRACE("configured and built again without a change");
        // An unchanged write time shows that neither configuring nor building wrote the header
        // again, not even with the same content.
        const fs::file_time_type made = fs::last_write_time(header);
        ASSERT_EQ(Configure(folders).exitStatus, 0);
        ASSERT_EQ(Build(folders).exitStatus, 0);
        EXPECT_EQ(fs::last_write_time(header), made);
    }
    {
        SCOPED_TRACE("a picture drawn anew");
        WritePattern(bell);
        MakeNewerThan(bell, header);
        step = Build(folders);
        ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
        const std::string report = RunFirmware(folders);
        // This check does not lean on the header: the bytes are known from the pattern itself. The
        // comparison below then covers the other icons too.
        EXPECT_NE(report.find(UartReport("bell", 128, 32, PatternBytes())), std::string::npos)
            << report;
        names.clear();
        EXPECT_EQ(report, ReportOfHeader(ReadFile(header), names));
    }
    {
        SCOPED_TRACE("another option list");
        // Semicolons separate the items of a CMake list, so this one argument carries five
        // options. No picture changes in this step, so the header is made anew only if the build
        // also depends on the options.
        step = Configure(folders, {"-DAVR_ICONS_OPTIONS=--style;progmem;--display;ssd1306;--crlf"});
        ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
        step = Build(folders);
        ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
        const std::string text = ReadFile(header);
        // The pattern finds a line feed at the very start of the text or after anything but a
        // carriage return.
        EXPECT_FALSE(std::regex_search(text, std::regex("(^|[^\r])\n"))) << "a line without CR LF";
        EXPECT_TRUE(text.ends_with("} ;\r\n"));
    }
    {
        SCOPED_TRACE("a picture refused");
        const std::string before = ReadFile(header);
        // Three rows are no multiple of 8, so the converter has to refuse this picture.
        WritePng(bell, {"#.", ".#", "##"});
        MakeNewerThan(bell, header);
        step = Build(folders);
        EXPECT_NE(step.exitStatus, 0);
        EXPECT_NE((step.out + step.err).find("bell.png: Image height must be a multiple of 8"),
                  std::string::npos)
            << step.out << step.err;
        // The failed build must leave the last good header as it was, neither emptied nor half
        // written.
        EXPECT_EQ(ReadFile(header), before);
    }
    fs::remove_all(folder);
    fs::remove_all(folders.prefix);
}

} // namespace
