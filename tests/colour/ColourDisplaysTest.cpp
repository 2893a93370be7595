// Each grey and colour display preset's bytes written into a model of its controller's RAM
// as a firmware sends them, with the controller set as the preset's documentation says, and
// read back: the panel shows the --preview of the same run.
#include "ColourRuns.h"
#include "Controllers.h"
#include "tests/cli/CliSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;

using Bytes = std::vector<std::uint8_t>;
// Sends the bytes of a picture of that size to a fresh controller and reads its panel back.
using Show = std::function<std::vector<Rgb888>(const Bytes& bytes, int width, int height)>;

template <typename Read> std::vector<Rgb888> ReadBack(int width, int height, const Read& read)
{
    std::vector<Rgb888> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(read(x, y));
    return pixels;
}

Rgb888 Grey(std::uint8_t grey)
{
    return {grey, grey, grey};
}

std::uint8_t High(int value)
{
    return static_cast<std::uint8_t>(value >> 8);
}
std::uint8_t Low(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

// Interface pixel format 16 bits, RGB or BGR order, the window of the picture, memory write.
Show Mipi(MipiDbiController (*make)(), std::uint8_t pixelFormat, std::uint8_t accessControl)
{
    return [=](const Bytes& bytes, int width, int height) {
        MipiDbiController display = make();
        display.Command(0x3A, {pixelFormat});
        display.Command(0x36, {accessControl});
        display.Command(0x2A, {0, 0, High(width - 1), Low(width - 1)});
        display.Command(0x2B, {0, 0, High(height - 1), Low(height - 1)});
        display.Command(0x2C);
        display.Data(bytes);
        return ReadBack(width, height, [&](int x, int y) { return display.At(x, y); });
    };
}

struct Case {
    const char* display;
    std::vector<std::string> options;
    int width, height;
    Show show;
};

TEST(ColourDisplays, EachPresetsBytesShowThePictureOnItsController)
{
    const Case cases[] = {
        // Nibble re-map on, the 256-pixel module's segments, then Write RAM.
        {"ssd1322",
         {"--dither", "floyd-steinberg"},
         256,
         64,
         [](const Bytes& bytes, int width, int height) {
             Ssd1322 display;
             display.Command(0xA0, {0x14, 0x11});
             display.Command(0x15, {0x1C, static_cast<std::uint8_t>(0x1C + width / 4 - 1)});
             display.Command(0x75, {0, static_cast<std::uint8_t>(height - 1)});
             display.Command(0x5C);
             display.Data(bytes);
             return ReadBack(width, height,
                             [&](int x, int y) { return Grey(display.GreyAt(x, y)); });
         }},
        // At reset: the left pixel in the low nibble; every data byte goes to RAM.
        {"ssd1327",
         {},
         128,
         128,
         [](const Bytes& bytes, int width, int height) {
             Ssd1327 display;
             display.Command(0x15, {0, static_cast<std::uint8_t>(width / 2 - 1)});
             display.Command(0x75, {0, static_cast<std::uint8_t>(height - 1)});
             display.Data(bytes);
             return ReadBack(width, height,
                             [&](int x, int y) { return Grey(display.GreyAt(x, y)); });
         }},
        // 65k colours in the C-B-A sequence, then Write RAM.
        {"ssd1351",
         {},
         128,
         128,
         [](const Bytes& bytes, int width, int height) {
             Ssd1351 display;
             display.Command(0xA0, {0x74});
             display.Command(0x15, {0, static_cast<std::uint8_t>(width - 1)});
             display.Command(0x75, {0, static_cast<std::uint8_t>(height - 1)});
             display.Command(0x5C);
             display.Data(bytes);
             return ReadBack(width, height, [&](int x, int y) { return display.At(x, y); });
         }},
        {"st7735", {}, 128, 160, Mipi(St7735, 0x05, 0x00)},
        {"st7789", {}, 240, 320, Mipi(St7789, 0x55, 0x00)},
        {"st7789-240", {"--dither", "ordered"}, 240, 240, Mipi(St7789_240, 0x55, 0x00)},
        {"ili9341", {}, 240, 320, Mipi(Ili9341, 0x55, 0x00)},
        // A module wired BGR, its access control left RGB: the bytes swap red and blue.
        {"ili9341", {"--channel-order", "bgr"}, 240, 320, Mipi(Ili9341, 0x55, 0x08)},
    };
    const std::string dir = MakeTemporaryFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + (c.options.empty() ? "" : " " + c.options.front()));
        const std::string picture = dir + "/" + c.display + ".png";
        // Every value of each channel, in a different order along each.
        WriteRgbaPng(picture, c.width, c.height, [](int x, int y) {
            return Rgba(static_cast<std::uint32_t>(x * 5 + y * 3) % 256,
                        static_cast<std::uint32_t>(x * 3 + y * 7) % 256,
                        static_cast<std::uint32_t>(x * 11 + y) % 256);
        });
        std::vector<std::string> arguments = {"--display", c.display};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"--name", "pic", "--preview", dir + "/preview.png", "-o",
                                           dir + "/pic.h", picture});
        const ProgramResult conversion = RunProgram(kConvert, arguments);
        ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
        const Bytes bytes = ArrayBytes(ReadFile(dir + "/pic.h"), "pic[]");
        const std::vector<Rgb888> shown = c.show(bytes, c.width, c.height);
        EXPECT_TRUE(shown == PictureRgb(dir + "/preview.png"));
    }
    std::filesystem::remove_all(dir);
}

// Another tool's array for a preset, the converter's text without its line of options, reads
// back with --display alone; the converter's own text keeps the format it states.
TEST(ColourDisplays, DecodeReadsAnArrayThatStatesNoFormatInItsDisplaysFormat)
{
    const struct {
        const char* converted;
        const char* decoded;
        bool ownLine;
    } cases[] = {
        {"ssd1327", "ssd1327", false},
        {"ili9341", "ili9341", false},
        {"ssd1327", "ssd1322", true},
    };
    const std::string dir = MakeTemporaryFolder();
    WriteRgbaPng(dir + "/pic.png", 24, 16, [](int x, int y) {
        return Rgba(static_cast<std::uint32_t>(x * 10), static_cast<std::uint32_t>(y * 15),
                    static_cast<std::uint32_t>(x * y));
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.converted) + " read as " + c.decoded);
        const ProgramResult conversion =
            RunProgram(kConvert, {"--display", c.converted, "--preview", dir + "/preview.png", "-o",
                                  dir + "/pic.h", dir + "/pic.png"});
        ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
        std::string text = ReadFile(dir + "/pic.h");
        if (!c.ownLine)
            text.erase(text.find("// --pixels"),
                       text.find('\n', text.find("// --pixels")) - text.find("// --pixels") + 1);
        WriteFile(dir + "/read.h", text);
        const ProgramResult decoding =
            RunProgram(kConvert, {"--decode", dir + "/read.h", "--display", c.decoded, "-o",
                                  dir + "/read.png"});
        ASSERT_EQ(decoding.exitStatus, 0) << decoding.err;
        EXPECT_EQ(ReadFile(dir + "/read.png"), ReadFile(dir + "/preview.png"));
    }
    std::filesystem::remove_all(dir);
}

} // namespace
