// Which grey and colour formats each target takes, how it packs them, and what it refuses.
#include "output/Target.h"

#include "base/Exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One request and its outcome: a row with its call and packing, no row at all, or a refusal. At
// most one of call and refusal is filled in.
struct Case {
    const char* target;
    const char* pixels;
    // The format stays empty in the table; the loop sets it from pixels.
    TargetRequest request;
    // The drawing call of the row chosen, empty for mono; or the refusal.
    std::string call;
    // Looked at only when a row is returned, so in refused cases it is a mere filler. Of its
    // members, the byte order and the channel order are compared.
    PixelPacking packing;
    std::string refusal;
};

TEST(Targets, EachTakesTheFormatsItsLibraryDrawsAndRefusesTheRest)
{
    // An empty byte order, as in bgr, means there is none to choose: the library reads uint16_t
    // values, or each sample is a single byte.
    const PixelPacking values{};
    const PixelPacking little{PixelOrder::Msb, ByteOrder::Little, ChannelOrder::Rgb};
    const PixelPacking big{PixelOrder::Msb, ByteOrder::Big, ChannelOrder::Rgb};
    const PixelPacking bgr{PixelOrder::Msb, std::nullopt, ChannelOrder::Bgr};
    // For lvgl8 the big and little requests give the same call, so the packing is what tells them
    // apart. For lvgl, rgb888 is packed blue first without being asked, yet an explicit Bgr is
    // refused, since that order belongs to the library and not to the user.
    const Case cases[] = {
        {"adafruit-gfx", "mono", {}, "", values, ""},
        {"adafruit-gfx",
         "gray8",
         {.mask = true},
         "drawGrayscaleBitmap(x, y, NAME, NAME_mask, NAME_WIDTH, NAME_HEIGHT)",
         values,
         ""},
        {"adafruit-gfx",
         "rgb565",
         {},
         "drawRGBBitmap(x, y, NAME, NAME_WIDTH, NAME_HEIGHT)",
         values,
         ""},
        // A panel wired BGR takes the values as they are: the order is the user's.
        {"adafruit-gfx",
         "rgb565",
         {.channelOrder = ChannelOrder::Bgr},
         "drawRGBBitmap(x, y, NAME, NAME_WIDTH, NAME_HEIGHT)",
         bgr,
         ""},
        {"adafruit-gfx",
         "rgb565",
         {.byteOrder = ByteOrder::Big},
         "",
         values,
         "--byte-order big cannot be combined with --for adafruit-gfx --pixels rgb565: the "
         "library reads uint16_t values"},
        {"adafruit-gfx",
         "gray4",
         {},
         "",
         values,
         "--for adafruit-gfx takes --pixels mono, gray8 or rgb565, not gray4"},
        {"u8g2", "gray8", {}, "", values, "--for u8g2 takes --pixels mono only, not gray8"},
        {"tft-espi", "rgb565", {}, "pushImage(x, y, NAME_WIDTH, NAME_HEIGHT, NAME)", values, ""},
        {"tft-espi", "mono", {}, "", values, "--for tft-espi takes --pixels rgb565 only, not mono"},
        {"tft-espi",
         "rgb565",
         {.mask = true},
         "",
         values,
         "--mask cannot be combined with --for tft-espi --pixels rgb565: pushImage draws no "
         "mask"},
        {"lvgl", "rgb565", {.mask = true}, "lv_image_set_src(image, &NAME)", little, ""},
        // LVGL's RGB888 is lv_color_t's order in memory: blue first.
        {"lvgl", "rgb888", {}, "lv_image_set_src(image, &NAME)", bgr, ""},
        {"lvgl",
         "rgb565",
         {.byteOrder = ByteOrder::Big},
         "",
         values,
         "--byte-order big cannot be combined with --for lvgl --pixels rgb565: the library "
         "reads little-endian bytes"},
        {"lvgl",
         "rgb888",
         {.channelOrder = ChannelOrder::Bgr},
         "",
         values,
         "--channel-order bgr cannot be combined with --for lvgl --pixels rgb888: the library "
         "reads the colours itself"},
        {"lvgl",
         "gray4",
         {},
         "",
         values,
         "--for lvgl takes --pixels rgb565, rgb888 or gray8, not gray4"},
        {"lvgl",
         "gray8",
         {.compress = true},
         "",
         values,
         "--compress cannot be combined with --for lvgl --pixels gray8: LVGL draws the image's "
         "bytes as they are"},
        {"lvgl8",
         "rgb565",
         {.table = true},
         "",
         values,
         "--table cannot be combined with --for lvgl8 --pixels rgb565: each picture is an image "
         "descriptor of its own"},
        // LVGL 8 built with LV_COLOR_16_SWAP takes the high byte first.
        {"lvgl8", "rgb565", {.byteOrder = ByteOrder::Big}, "lv_img_set_src(image, &NAME)", big, ""},
        {"lvgl8",
         "rgb565",
         {.byteOrder = ByteOrder::Little},
         "lv_img_set_src(image, &NAME)",
         little,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.pixels);
        const Target* target = FindTarget(c.target);
        // An unknown target is reported as a null pointer, not by an exception, so it has to be
        // caught before the dereference below.
        ASSERT_NE(target, nullptr);
        TargetRequest request = c.request;
        request.format = FindPixelFormat(c.pixels);
        try {
            const TargetFormat* row = FindTargetFormat(*target, request);
            // Reached only when nothing was thrown, so a case that expects a refusal fails here.
            EXPECT_EQ(c.refusal, "");
            // No row is a valid answer, not an error: adafruit-gfx takes mono without one, and
            // there is then no call or packing to compare.
            if (row == nullptr) {
                EXPECT_EQ(c.call, "");
                continue;
            }
            // A row holds separate calls for drawing with and without a mask, as gray8 of
            // adafruit-gfx shows with its extra NAME_mask argument.
            EXPECT_EQ(request.mask ? row->maskCall : row->drawingCall, c.call);
            // The requested channel order is passed in again because the row alone does not settle
            // it: rgb565 of adafruit-gfx follows the user, while rgb888 of lvgl comes out as Bgr
            // with nothing requested.
            const PixelPacking packing = TargetPacking(*row, c.request.channelOrder);
            EXPECT_EQ(packing.byteOrder, c.packing.byteOrder);
            EXPECT_EQ(packing.channelOrder, c.packing.channelOrder);
        } catch (const Exception& refusal) {
            // The message is compared whole, so a change of wording has to be made in the table
            // too. A case that expects no refusal fails here as well, its text being empty.
            EXPECT_EQ(refusal.Message(), c.refusal);
        }
    }
}

// Every row names a format of the formats' table, and an LVGL row an image of each kind.
TEST(Targets, RowsNameKnownFormats)
{
    for (const Target& target : Targets())
        for (const TargetFormat& row : target.formats) {
            SCOPED_TRACE(std::string(target.name) + " " + std::string(row.pixels));
            const PixelFormat* format = FindPixelFormat(row.pixels);
            ASSERT_NE(format, nullptr);
            EXPECT_FALSE(format->byLayout);
            // NAME is the placeholder for the array's name; a call without it could not refer to
            // the generated data.
            EXPECT_NE(row.drawingCall.find("NAME"), std::string_view::npos);
            // Such a row describes an image with a colour format of its own, and a mask can change
            // that format, as from LV_COLOR_FORMAT_RGB565 to LV_COLOR_FORMAT_RGB565A8. Both
            // therefore have to be filled in, even where only one is used in the cases above.
            if (row.text != TargetText::Array) {
                EXPECT_FALSE(row.image.colourFormat.empty());
                EXPECT_FALSE(row.maskImage.colourFormat.empty());
            }
        }
}

} // namespace
