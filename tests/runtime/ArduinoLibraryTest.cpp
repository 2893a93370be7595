// Each example of the Arduino library, as the build stages it for installing, is built for
// an Uno by Debian's arduino-builder and AVR core from a sketchbook that holds the library,
// as a newcomer copies it. The Picture example then runs in simavr beside its SSD1306 on
// I2C, and a sketch of the Animation example's frames and font on SPI, and the display's
// memory is what the model draws.
#include "tests/cli/CliSupport.h"
#include "tests/runtime/PageModel.h"
#include "tests/support/SimulatedSsd1306.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kLibrary = LCDPAGE_ARDUINO_DIR;

// The .elf of the sketch folder/NAME/NAME.ino, built beside the library in folder's
// libraries/; empty when the build failed.
std::string BuildSketch(const std::string& example, const std::string& folder)
{
    fs::create_directories(folder + "/libraries/lcdpage");
    fs::copy(kLibrary, folder + "/libraries/lcdpage", fs::copy_options::recursive);
    fs::create_directory(folder + "/build");
    // Debian's core needs DECIMAL_DIG from its compiler, which gcc-avr 5.4 lacks; its own
    // files warn under -Wall, so only the warnings in the sketchbook's files count.
    const ProgramResult build = RunProgram(
        "arduino-builder",
        {"-hardware", "/usr/share/arduino/hardware", "-hardware", "/usr/share/arduino-builder",
         "-tools", "/usr/bin", "-libraries", folder + "/libraries", "-fqbn", "arduino:avr:uno",
         "-build-path", folder + "/build", "-warnings", "all",
         "-prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=17",
         folder + "/" + example + "/" + example + ".ino"});
    EXPECT_EQ(build.exitStatus, 0) << build.out << build.err;
    std::istringstream lines(build.out + build.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.find("warning:") != std::string::npos &&
                     line.find(folder) != std::string::npos)
            << line;
    const std::string elf = folder + "/build/" + example + ".ino.elf";
    return build.exitStatus == 0 && fs::exists(elf) ? elf : std::string();
}

std::string BuildExample(const std::string& example, const std::string& folder)
{
    fs::copy(kLibrary + "/examples/" + example, folder + "/" + example,
             fs::copy_options::recursive);
    return BuildSketch(example, folder);
}

TEST(ArduinoLibrary, EachExampleBuildsForAnUno)
{
    for (const char* example : {"Picture", "Animation"}) {
        SCOPED_TRACE(example);
        const std::string folder = MakeTemporaryFolder();
        EXPECT_FALSE(BuildExample(example, folder).empty());
        fs::remove_all(folder);
    }
}

// The pixels of a plain PBM file (P1) as the examples keep them, '#' black.
page_model::Screen ReadPbm(const std::string& path)
{
    std::istringstream in(ReadFile(path));
    std::string word;
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
        std::istringstream items(line.substr(0, line.find('#')));
        while (items >> word)
            words.push_back(word);
    }
    const int width = std::stoi(words.at(1));
    const int height = std::stoi(words.at(2));
    page_model::Screen rows = page_model::Blank(width, height);
    for (int i = 0; i < width * height; ++i)
        if (words.at(static_cast<std::size_t>(3 + i)) == "1")
            rows[static_cast<std::size_t>(i / width)][static_cast<std::size_t>(i % width)] = '#';
    return rows;
}

// The display's memory after one simulated second of the sketch beside simavr's SSD1306,
// on I2C or on SPI with chip select on pin 10 (PB2), data or command on 9 (PB1) and reset
// on 8 (PB0). The sketches' loop() does nothing: a second is well beyond their flushes.
page_model::Screen RunBesideSsd1306(const std::string& elf, bool i2c)
{
    SimulatedSsd1306 simulation;
    const std::string failure = simulation.Load(elf, 16000000, i2c);
    EXPECT_EQ(failure, "");
    if (!failure.empty())
        return page_model::Blank(SimulatedSsd1306::kWidth, SimulatedSsd1306::kHeight);
    EXPECT_NE(simulation.Run(16000000), cpu_Crashed);
    return simulation.Screen();
}

void ExpectScreen(const page_model::Screen& shown, const page_model::Screen& expected)
{
    for (std::size_t y = 0; y < expected.size(); ++y)
        EXPECT_EQ(shown[y], expected[y]) << "row " << y;
}

TEST(ArduinoLibrary, ThePictureExampleShowsItsPictureOnAnSsd1306OverI2c)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string elf = BuildExample("Picture", folder);
    ASSERT_FALSE(elf.empty());
    page_model::Screen expected = page_model::Blank(128, 64);
    page_model::Draw(expected, ReadPbm(kLibrary + "/examples/Picture/logo.pbm"), 44, 13,
                     page_model::Mode::Set);
    ExpectScreen(RunBesideSsd1306(elf, true), expected);
    fs::remove_all(folder);
}

// The glyphs of a BDF font as the examples keep it: each one's rows, advance and box.
std::vector<BdfGlyph> ReadBdf(const std::string& path)
{
    std::istringstream in(ReadFile(path));
    std::vector<BdfGlyph> glyphs;
    int width = 0;
    int height = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "ENCODING") {
            glyphs.emplace_back();
            unsigned code = 0;
            words >> code;
            glyphs.back().code = code;
        } else if (key == "DWIDTH") {
            words >> glyphs.back().advance;
        } else if (key == "BBX") {
            words >> width >> height >> glyphs.back().left >> glyphs.back().bottom;
        } else if (key == "BITMAP") {
            for (int y = 0; y < height && std::getline(in, line); ++y) {
                const unsigned long bits = std::stoul(line, nullptr, 16);
                std::string row;
                for (int x = 0; x < width; ++x)
                    row += (bits >> (line.size() * 4 - 1 - static_cast<std::size_t>(x))) & 1 ? '#'
                                                                                             : '.';
                glyphs.back().rows.push_back(row);
            }
        }
    }
    return glyphs;
}

// The Animation example's frames and font, drawn by a sketch of the library over SPI: a
// frame of the table with its number inverted over it.
const char* const kSpiSketch = R"(#include <lcdpage.h>

#include "digits.h"
#include "spinner.h"

LcdPage display(LCDPAGE_SSD1306, 10, 9, 8);

static const lcdpage_frames kSpinner = LCDPAGE_FRAMES(spinner, SPINNER, LCDPAGE_PAGES);
static const lcdpage_font kDigits = LCDPAGE_CELLS(digits, DIGITS, LCDPAGE_PAGES);

void setup()
{
    display.begin();
    display.drawFrame(52, 19, kSpinner, 2);
    display.print(55, 27, kDigits, "3/4", LCDPAGE_INVERT);
    display.show();
}

void loop() {}
)";

TEST(ArduinoLibrary, AFrameWithTextOnTopShowsOnAnSsd1306OverSpi)
{
    const std::string folder = MakeTemporaryFolder();
    fs::copy(kLibrary + "/examples/Animation", folder + "/Spi", fs::copy_options::recursive);
    fs::remove(folder + "/Spi/Animation.ino");
    WriteFile(folder + "/Spi/Spi.ino", kSpiSketch);
    const std::string elf = BuildSketch("Spi", folder);
    ASSERT_FALSE(elf.empty());

    const page_model::Screen sheet = ReadPbm(kLibrary + "/examples/Animation/spinner.pbm");
    page_model::Screen tile;
    for (const std::string& row : sheet)
        tile.push_back(row.substr(48, 24));
    page_model::Screen expected = page_model::Blank(128, 64);
    page_model::Draw(expected, tile, 52, 19, page_model::Mode::Set);
    int pen = 55;
    for (const char c : std::string("3/4"))
        for (const BdfGlyph& glyph : ReadBdf(kLibrary + "/examples/Animation/digits.bdf"))
            if (glyph.code == static_cast<char32_t>(c)) {
                page_model::Draw(expected, page_model::Cell(glyph, 7, 8), pen, 27,
                                 page_model::Mode::Invert);
                pen += glyph.advance;
            }
    ExpectScreen(RunBesideSsd1306(elf, false), expected);
    fs::remove_all(folder);
}

} // namespace
