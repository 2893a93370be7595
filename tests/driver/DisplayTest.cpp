// What a display preset gives a run: the size check, and the pixel format and orders of its
// controller's RAM write unless the options or a target say otherwise.
#include "driver/Display.h"

#include "base/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null display or target stands for an option that was not given. The packing is the full
// expected result: {} in a row means a default PixelPacking, and its orders are still compared.
struct Case {
    const char* name;
    const char* display;
    const char* target;
    PixelsRequest request;
    // The format chosen and its packing.
    const char* pixels;
    PixelPacking packing;
};

TEST(ChoosePixels, APresetGivesItsControllersFormatUnlessTheOptionsOrATargetSayOtherwise)
{
    // What the rgb565 controller presets must give, whether rgb565 comes from the preset or is
    // named in the request. Naming another format, as rgb888 for the ST7789, leaves the default
    // packing instead.
    const PixelPacking big{PixelOrder::Msb, ByteOrder::Big, ChannelOrder::Rgb};
    // Expected for the SSD1327 alone, and only while the format is its own gray4 and the request
    // gives no pixel order. The byte order stays empty.
    const PixelPacking lsb{PixelOrder::Lsb, std::nullopt, ChannelOrder::Rgb};
    const PixelPacking little{PixelOrder::Msb, ByteOrder::Little, ChannelOrder::Rgb};
    const PixelFormat* gray2 = FindPixelFormat("gray2");
    const PixelFormat* gray4 = FindPixelFormat("gray4");
    const PixelFormat* rgb565 = FindPixelFormat("rgb565");
    const PixelFormat* rgb888 = FindPixelFormat("rgb888");
    const Case cases[] = {
        {"nothing given", nullptr, nullptr, {}, "mono", {}},
        {"a one-bit preset", "ssd1306", nullptr, {}, "mono", {}},
        {"SSD1322: the left pixel in the high nibble", "ssd1322", nullptr, {}, "gray4", {}},
        {"SSD1327 at reset: the left pixel in the low nibble",
         "ssd1327",
         nullptr,
         {},
         "gray4",
         lsb},
        {"SSD1327 with its own format named", "ssd1327", nullptr, {.format = gray4}, "gray4", lsb},
        {"SSD1327 with another grey", "ssd1327", nullptr, {.format = gray2}, "gray2", {}},
        {"SSD1327 with the pixel order given",
         "ssd1327",
         nullptr,
         {.pixelOrder = PixelOrder::Msb},
         "gray4",
         {}},
        {"SSD1351", "ssd1351", nullptr, {}, "rgb565", big},
        {"ST7735", "st7735", nullptr, {}, "rgb565", big},
        {"ST7789 240 x 240", "st7789-240", nullptr, {}, "rgb565", big},
        {"ILI9341 wired BGR",
         "ili9341",
         nullptr,
         {.channelOrder = ChannelOrder::Bgr},
         "rgb565",
         {PixelOrder::Msb, ByteOrder::Big, ChannelOrder::Bgr}},
        {"ST7789 with the byte order given",
         "st7789",
         nullptr,
         {.byteOrder = ByteOrder::Little},
         "rgb565",
         {.byteOrder = ByteOrder::Little}},
        {"ST7789 with --pixels rgb565 given", "st7789", nullptr, {.format = rgb565}, "rgb565", big},
        {"ST7789 with another format", "st7789", nullptr, {.format = rgb888}, "rgb888", {}},
        // With --for the display only checks the size: the target's format is kept.
        {"ST7789 for Adafruit GFX", "st7789", "adafruit-gfx", {}, "mono", {}},
        {"ST7789 for Adafruit GFX in rgb565",
         "st7789",
         "adafruit-gfx",
         {.format = rgb565},
         "rgb565",
         {}},
        {"ST7789 for TFT_eSPI", "st7789", "tft-espi", {}, "rgb565", {}},
        {"LVGL alone", nullptr, "lvgl", {}, "rgb565", little},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Null names are kept away from the lookups, so ChoosePixels gets a null pointer for an
        // option the row leaves out.
        const Display* display = c.display ? FindDisplay(c.display) : nullptr;
        const Target* target = c.target ? FindTarget(c.target) : nullptr;
        const ChosenPixels chosen = ChoosePixels(c.request, display, target);
        EXPECT_EQ(chosen.format->name, c.pixels);
        // The orders are compared one at a time, so a failure shows which of them differs.
        EXPECT_EQ(chosen.packing.pixelOrder, c.packing.pixelOrder);
        EXPECT_EQ(chosen.packing.byteOrder, c.packing.byteOrder);
        EXPECT_EQ(chosen.packing.channelOrder, c.packing.channelOrder);
        // The chosen target is null in two cases: none was asked for, or the chosen format is
        // marked byLayout. The expectation is worked out from the chosen format, so the table
        // needs no column for it.
        EXPECT_EQ(chosen.target == nullptr, target == nullptr || chosen.format->byLayout);
    }
}

TEST(ChoosePixels, ATargetsRefusalNamesTheOption)
{
    try {
        // gray4 is the format the ssd1322 preset itself gives, so the refusal has to come from the
        // target and not from the display.
        ChoosePixels({.format = FindPixelFormat("gray4")}, FindDisplay("ssd1322"),
                     FindTarget("u8g2"));
        // Reached only when ChoosePixels returns; without this line a missing refusal would let
        // the test pass.
        ADD_FAILURE() << "u8g2 took gray4";
    } catch (const Exception& refusal) {
        EXPECT_EQ(refusal.Message(), "--for u8g2 takes --pixels mono only, not gray4");
    }
}

// An empty refusal means that the picture fits and CheckDisplay must return.
struct SizeCase {
    const char* display;
    std::int32_t width, height;
    std::string refusal;
};

TEST(CheckDisplay, TheColourPresetsTakeTheirPanelsSize)
{
    // The panel's size is inclusive: 256 x 64 passes on the ssd1322 and 257 x 64 does not. One
    // side too long is enough for a refusal, as 240 x 241 on a 240 x 240 panel.
    const SizeCase cases[] = {
        {"ssd1322", 256, 64, ""},
        {"ssd1322", 257, 64,
         "picture of 257 x 64 pixels is larger than the ssd1322's 256 x 64 pixels"},
        {"ssd1327", 128, 129,
         "picture of 128 x 129 pixels is larger than the ssd1327's 128 x 128 pixels"},
        {"st7735", 128, 160, ""},
        {"st7789", 240, 320, ""},
        {"st7789-240", 240, 241,
         "picture of 240 x 241 pixels is larger than the st7789-240's 240 x 240 pixels"},
        {"ili9341", 241, 320,
         "picture of 241 x 320 pixels is larger than the ili9341's 240 x 320 pixels"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.display) + " " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        try {
            CheckDisplay(c.width, c.height, *FindDisplay(c.display));
            // Runs only if nothing was thrown, so a row that expects a refusal fails here; a row
            // that expects none fails in the handler below.
            EXPECT_EQ(c.refusal, "");
        } catch (const Exception& refusal) {
            EXPECT_EQ(refusal.Message(), c.refusal);
        }
    }
}

} // namespace
