// Each example of the Arduino library, as the build stages it for installing, is built for
// an Uno by Debian's arduino-builder and AVR core from a sketchbook that holds the library,
// as a newcomer copies it; the Picture example then runs in simavr beside its SSD1306 on
// I2C, and the display's memory is the picture where the model draws it.
#include "tests/cli/CliSupport.h"
#include "tests/runtime/PageModel.h"

extern "C" {
#include <sim_avr.h>
#include <sim_elf.h>
#include <ssd1306_virt.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kLibrary = LCDPAGE_ARDUINO_DIR;

// The sketch's .elf, built in folder; empty when the build failed.
std::string BuildExample(const std::string& example, const std::string& folder)
{
    fs::create_directories(folder + "/libraries/lcdpage");
    fs::copy(kLibrary, folder + "/libraries/lcdpage", fs::copy_options::recursive);
    fs::copy(kLibrary + "/examples/" + example, folder + "/" + example,
             fs::copy_options::recursive);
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

TEST(ArduinoLibrary, ThePictureExampleShowsItsPictureOnAnSsd1306OverI2c)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string elf = BuildExample("Picture", folder);
    ASSERT_FALSE(elf.empty());

    elf_firmware_t firmware{};
    ASSERT_EQ(elf_read_firmware(elf.c_str(), &firmware), 0);
    std::strcpy(firmware.mmcu, "atmega328p");
    firmware.frequency = 16000000;
    avr_t* avr = avr_make_mcu_by_name(firmware.mmcu);
    ASSERT_NE(avr, nullptr);
    avr_init(avr);
    avr_load_firmware(avr, &firmware);
    avr->log = 0;
    ssd1306_t display{};
    ssd1306_init(avr, &display, 128, 64);
    // The reset and data or command pins are unused on I2C.
    ssd1306_wiring_t wiring{{'B', 2}, {'B', 1}, {'B', 0}};
    ssd1306_connect_twi(&display, &wiring);
    // The sketch's loop() never ends: one simulated second is well beyond its two
    // flushes of 1 KB at 100 kHz.
    int state = cpu_Running;
    while (state != cpu_Done && state != cpu_Crashed && avr->cycle < 16000000)
        state = avr_run(avr);
    EXPECT_NE(state, cpu_Crashed);

    page_model::Screen expected = page_model::Blank(128, 64);
    page_model::Draw(expected, ReadPbm(kLibrary + "/examples/Picture/logo.pbm"), 44, 13,
                     page_model::Mode::Set);
    for (int y = 0; y < 64; ++y) {
        std::string row(128, '.');
        for (int x = 0; x < 128; ++x)
            if ((display.vram[y / 8][x] >> (y % 8)) & 1)
                row[static_cast<std::size_t>(x)] = '#';
        EXPECT_EQ(row, expected[static_cast<std::size_t>(y)]) << "row " << y;
    }

    avr_terminate(avr);
    // What elf_read_firmware allocated, which simavr leaves to its caller.
    for (std::uint32_t i = 0; i < firmware.symbolcount; ++i)
        std::free(firmware.symbol[i]);
    std::free(firmware.symbol);
    std::free(firmware.flash);
    std::free(firmware.eeprom);
    std::free(firmware.fuse);
    std::free(firmware.lockbits);
    fs::remove_all(folder);
}

} // namespace
