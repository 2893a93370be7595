// Builds examples/avr-font against an installed tree: lcdpage_add_font() converts the
// characters of its strings into font.h, avr-gcc builds the firmware, and simavr runs it,
// which writes its string into an SSD1306's display RAM and sends that RAM back. What it
// drew must be FreeType's own rendering of the string, pixel for pixel.
#include "tests/cli/CliSupport.h"
#include "tests/install/InstallSupport.h"
#include "tests/support/FreeTypeReference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The SSD1306's RAM holding the string as FreeType draws it at 12 px: glyphs at their
// advances from column 0, the line's top on row 0.
std::string ExpectedReport(const std::u32string& text)
{
    const ReferenceFont font(kDejaVu, 12);
    const std::vector<std::string> rows = DrawString(font, text, 128, 64, 0, font.Ascent());
    std::vector<int> bytes;
    for (int page = 0; page < 8; ++page)
        for (int x = 0; x < 128; ++x) {
            int byte = 0;
            for (int bit = 0; bit < 8; ++bit)
                byte |=
                    (rows[static_cast<std::size_t>(page * 8 + bit)][static_cast<std::size_t>(x)] ==
                     '#')
                    << bit;
            bytes.push_back(byte);
        }
    return UartReport("gddram", 128, 64, bytes) + "END\n";
}

TEST(FontFirmware, ExampleDrawsItsStringAsFreeTypeDoesAndFollowsItsCharacters)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string prefix = InstallAndMove();
    const std::string source = folder + "/avr-font";
    const std::string build = folder + "/build";
    fs::copy(LCDPAGE_SOURCE_DIR "/examples/avr-font", source, fs::copy_options::recursive);
    const auto configure = [&](std::vector<std::string> settings) {
        std::vector<std::string> arguments = {"-S",
                                              source,
                                              "-B",
                                              build,
                                              "-DCMAKE_TOOLCHAIN_FILE=" + source + "/avr-gcc.cmake",
                                              "-DCMAKE_PREFIX_PATH=" + prefix};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        return RunProgram("cmake", arguments);
    };
    const auto run = [&] {
        const ProgramResult result = RunInSimavr(build + "/avr-font.elf");
        EXPECT_EQ(result.exitStatus, 0) << "simavr did not finish: " << result.err;
        return SimavrUartText(result.err);
    };
    const std::string header = build + "/font.h";

    ProgramResult step = configure({});
    ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
    step = RunProgram("cmake", {"--build", build});
    ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
    EXPECT_EQ(step.out.find("cut off"), std::string::npos) << step.out;
    EXPECT_EQ(run(), ExpectedReport(U"Hello, AVR!"));

    {
        SCOPED_TRACE("built again without a change");
        const fs::file_time_type made = fs::last_write_time(header);
        ASSERT_EQ(RunProgram("cmake", {"--build", build}).exitStatus, 0);
        EXPECT_EQ(fs::last_write_time(header), made);
    }
    {
        SCOPED_TRACE("strings with fewer characters: only those the font then holds are drawn");
        WriteFile(source + "/strings.txt", "Ho\n");
        fs::last_write_time(source + "/strings.txt",
                            fs::last_write_time(header) + std::chrono::seconds(2));
        step = RunProgram("cmake", {"--build", build});
        ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
        EXPECT_NE(ReadFile(header).find("characters 0x48,0x6F\n"), std::string::npos);
        // "Hello, AVR!" keeps its H, and its o right after it: the e and l are no more.
        EXPECT_EQ(run(), ExpectedReport(U"Ho"));
    }
    {
        SCOPED_TRACE("a refused font fails the build and keeps the header");
        const std::string before = ReadFile(header);
        step = configure({"-DAVR_FONT_OPTIONS=--style;progmem;--name;font"});
        ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
        step = RunProgram("cmake", {"--build", build});
        EXPECT_NE(step.exitStatus, 0);
        EXPECT_NE((step.out + step.err)
                      .find("is a scalable font: it needs a size (OPTIONS --size PX gives it in "
                            "pixels per em)"),
                  std::string::npos)
            << step.out << step.err;
        EXPECT_EQ(ReadFile(header), before);
    }
    fs::remove_all(folder);
    fs::remove_all(prefix);
}

} // namespace
