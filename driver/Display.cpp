#include "driver/Display.h"

#include "base/Exception.h"
#include "base/Named.h"

namespace {

// Every preset is the page layout; what tells the controllers apart is the width of their
// display RAM and where the panel starts in it, or how many columns one chip drives.
constexpr Display kDisplays[] = {
    {"ssd1306", 128, 64, 0, 0, 0, "SSD1306 datasheet: 128 x 64 GDDRAM in 8 pages"},
    {"sh1106", 128, 64, 0, 132, 2,
     "SH1106 datasheet: 132 x 64 RAM, a 128-column panel from column 2"},
    {"ks0108", 0, 64, 64, 0, 0, "KS0108B datasheet: 64 columns x 8 pages per chip"},
    {"pcd8544", 84, 48, 0, 0, 0, "PCD8544 datasheet: 84 x 48 RAM in 6 banks"},
    {"st7565", 132, 64, 0, 132, 0, "ST7565R datasheet: 132 x 65 RAM, pages 0-7 of 132 columns"},
    {"ssd1309", 128, 64, 0, 0, 0, "SSD1309 datasheet: 128 x 64 GDDRAM in 8 pages, as the SSD1306"},
    {"sh1107", 128, 128, 0, 0, 0, "SH1107 datasheet: 128 x 128 RAM in 16 pages of 128 columns"},
    {"uc1701", 132, 64, 0, 132, 0, "UC1701 datasheet: 132 x 65 RAM, pages 0-7 of 132 columns"},
};

} // namespace

std::span<const Display> Displays()
{
    return kDisplays;
}

const Display* FindDisplay(std::string_view name)
{
    return FindByName(std::span<const Display>(kDisplays), name);
}

void CheckDisplay(std::int32_t width, std::int32_t height, const Display& display)
{
    if ((display.width > 0 && width > display.width) || height > display.height)
        throw Exception("picture of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels is larger than the " + std::string(display.name) + "'s " +
                            (display.width > 0 ? std::to_string(display.width) : "any width") +
                            " x " + std::to_string(display.height) + " pixels",
                        kFitPanelStep);
}
