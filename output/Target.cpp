#include "output/Target.h"

#include "base/Exception.h"
#include "base/Named.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::string_view kLvgl9Call = "lv_image_set_src(image, &NAME)";
constexpr std::string_view kLvgl8Call = "lv_img_set_src(image, &NAME)";

// Adafruit GFX's drawGrayscaleBitmap takes a byte a pixel, drawRGBBitmap a uint16_t RGB565
// value a pixel, in rows from program memory, each with a mask of drawBitmap's rows (a set
// bit drawn) as its documentation gives them.
constexpr TargetFormat kAdafruitGfx[] = {
    {.pixels = "gray8",
     .drawingCall = "drawGrayscaleBitmap(x, y, NAME, NAME_WIDTH, NAME_HEIGHT)",
     .maskCall = "drawGrayscaleBitmap(x, y, NAME, NAME_mask, NAME_WIDTH, NAME_HEIGHT)"},
    {.pixels = "rgb565",
     .drawingCall = "drawRGBBitmap(x, y, NAME, NAME_WIDTH, NAME_HEIGHT)",
     .maskCall = "drawRGBBitmap(x, y, NAME, NAME_mask, NAME_WIDTH, NAME_HEIGHT)"},
};

// TFT_eSPI sends a colour high byte first and pushImage the array's uint16_t as they lie in
// memory, which the little-endian processors it runs on hold low byte first, unless
// setSwapBytes(true) swaps them: an array of values needs the swap.
constexpr TargetFormat kTftEspi[] = {
    {.pixels = "rgb565",
     .drawingCall = "pushImage(x, y, NAME_WIDTH, NAME_HEIGHT, NAME)",
     .setting = "TFT_eSPI: call setSwapBytes(true) before pushImage, the array holds uint16_t "
                "values"},
};

// LVGL 9 reads RGB565 little-endian (LV_COLOR_FORMAT_RGB565, with a plane of alpha bytes
// after it as RGB565A8), RGB888 in the order of lv_color_t, blue, green, red (with alpha
// after each pixel as ARGB8888) and a grey byte a pixel (L8, and AL88 with alpha).
constexpr TargetFormat kLvgl9[] = {
    {.pixels = "rgb565",
     .drawingCall = kLvgl9Call,
     .maskCall = kLvgl9Call,
     .style = SourceStyle::Lvgl,
     .byteOrder = ByteOrder::Little,
     .channelOrder = ChannelOrder::Rgb,
     .text = TargetText::Lvgl9,
     .image = {.colourFormat = "LV_COLOR_FORMAT_RGB565"},
     .maskImage = {.colourFormat = "LV_COLOR_FORMAT_RGB565A8",
                   .alpha = AlphaBytes::AfterThePixels}},
    {.pixels = "rgb888",
     .drawingCall = kLvgl9Call,
     .maskCall = kLvgl9Call,
     .style = SourceStyle::Lvgl,
     .channelOrder = ChannelOrder::Bgr,
     .text = TargetText::Lvgl9,
     .image = {.colourFormat = "LV_COLOR_FORMAT_RGB888"},
     .maskImage = {.colourFormat = "LV_COLOR_FORMAT_ARGB8888",
                   .alpha = AlphaBytes::AfterEachPixel}},
    {.pixels = "gray8",
     .drawingCall = kLvgl9Call,
     .maskCall = kLvgl9Call,
     .style = SourceStyle::Lvgl,
     .text = TargetText::Lvgl9,
     .image = {.colourFormat = "LV_COLOR_FORMAT_L8"},
     .maskImage = {.colourFormat = "LV_COLOR_FORMAT_AL88", .alpha = AlphaBytes::AfterEachPixel}},
};

// LVGL 8's true colour is lv_color_t of the LV_COLOR_DEPTH it was built with: RGB565
// little-endian at 16 bits unless LV_COLOR_16_SWAP, blue, green, red and a byte at 32; with
// alpha, an alpha byte after each pixel's colour. It has no grey format: a grey picture is
// indexed over a palette of 256 greys.
constexpr std::string_view kLvgl8Rgb565 = "LV_COLOR_DEPTH == 16 && LV_COLOR_16_SWAP == 0";
constexpr std::string_view kLvgl8Swapped = "LV_COLOR_DEPTH == 16 && LV_COLOR_16_SWAP != 0";
constexpr std::string_view kLvgl8Rgb888 = "LV_COLOR_DEPTH == 32";
constexpr std::string_view kTrueColour = "LV_IMG_CF_TRUE_COLOR";
constexpr std::string_view kTrueColourAlpha = "LV_IMG_CF_TRUE_COLOR_ALPHA";
constexpr LvglImage kLvgl8Grey{.colourFormat = "LV_IMG_CF_INDEXED_8BIT", .greyPalette = true};
constexpr TargetFormat kLvgl8[] = {
    {.pixels = "rgb565",
     .drawingCall = kLvgl8Call,
     .maskCall = kLvgl8Call,
     .style = SourceStyle::Lvgl,
     .byteOrder = ByteOrder::Little,
     .channelOrder = ChannelOrder::Rgb,
     .text = TargetText::Lvgl8,
     .image = {.colourFormat = kTrueColour, .needs = kLvgl8Rgb565},
     .maskImage = {.colourFormat = kTrueColourAlpha,
                   .alpha = AlphaBytes::AfterEachPixel,
                   .needs = kLvgl8Rgb565}},
    {.pixels = "rgb565",
     .drawingCall = kLvgl8Call,
     .maskCall = kLvgl8Call,
     .style = SourceStyle::Lvgl,
     .byteOrder = ByteOrder::Big,
     .channelOrder = ChannelOrder::Rgb,
     .text = TargetText::Lvgl8,
     .image = {.colourFormat = kTrueColour, .needs = kLvgl8Swapped},
     .maskImage = {.colourFormat = kTrueColourAlpha,
                   .alpha = AlphaBytes::AfterEachPixel,
                   .needs = kLvgl8Swapped}},
    {.pixels = "rgb888",
     .drawingCall = kLvgl8Call,
     .maskCall = kLvgl8Call,
     .style = SourceStyle::Lvgl,
     .channelOrder = ChannelOrder::Bgr,
     .text = TargetText::Lvgl8,
     // At 32 bits the fourth byte is there without alpha too, and ignored.
     .image = {.colourFormat = kTrueColour,
               .alpha = AlphaBytes::AfterEachPixel,
               .needs = kLvgl8Rgb888},
     .maskImage = {.colourFormat = kTrueColourAlpha,
                   .alpha = AlphaBytes::AfterEachPixel,
                   .needs = kLvgl8Rgb888}},
    {.pixels = "gray8",
     .drawingCall = kLvgl8Call,
     .maskCall = kLvgl8Call,
     .style = SourceStyle::Lvgl,
     .text = TargetText::Lvgl8,
     .image = kLvgl8Grey,
     .maskImage = kLvgl8Grey},
};

// Adafruit GFX's drawBitmap takes rows of (w + 7) / 8 bytes, the leftmost pixel in the most
// significant bit, from program memory; u8g2's drawXBMP the XBM order, the leftmost pixel in
// the least significant bit, declared with the library's own U8X8_PROGMEM, which is PROGMEM
// on the AVR and nothing where constant data stays in flash anyway. Adafruit GFX's setFont
// takes a GFXfont, u8g2's setFont a font of its own packed format, TFT_eSPI's setFreeFont
// Adafruit GFX's; LVGL's fonts are of its own kind.
constexpr Target kTargets[] = {
    {.name = "adafruit-gfx",
     .drawingCall = "drawBitmap(x, y, NAME, NAME_WIDTH, NAME_HEIGHT, colour)",
     .fontFormat = FontFormat::Gfx,
     .formats = kAdafruitGfx},
    {.name = "u8g2",
     .drawingCall = "drawXBMP(x, y, NAME_WIDTH, NAME_HEIGHT, NAME)",
     .layout = SourceLayout::Xbm,
     .style = SourceStyle::U8x8Progmem,
     .fontFormat = FontFormat::U8g2},
    {.name = "tft-espi", .fontFormat = FontFormat::Gfx, .formats = kTftEspi},
    {.name = "lvgl", .style = SourceStyle::Lvgl, .formats = kLvgl9},
    {.name = "lvgl8", .style = SourceStyle::Lvgl, .formats = kLvgl8},
};

std::string_view ByteOrderName(ByteOrder order)
{
    return order == ByteOrder::Big ? "big" : "little";
}

// "drawRGBBitmap" of "drawRGBBitmap(x, y, ...)".
std::string_view CallName(std::string_view call)
{
    return call.substr(0, call.find('('));
}

} // namespace

std::span<const Target> Targets()
{
    return kTargets;
}

const Target* FindTarget(std::string_view name)
{
    return FindByName(std::span<const Target>(kTargets), name);
}

std::string TargetPixelsList(const Target& target)
{
    std::vector<std::string_view> names;
    if (target.TakesMono())
        names.push_back("mono");
    for (const TargetFormat& row : target.formats)
        if (std::find(names.begin(), names.end(), row.pixels) == names.end())
            names.push_back(row.pixels);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]);
    return list;
}

const TargetFormat* FindTargetFormat(const Target& target, const TargetRequest& request)
{
    const PixelFormat& format = *request.format;
    const std::string forTarget = "--for " + std::string(target.name);
    const std::string list = TargetPixelsList(target);
    const std::string refused = forTarget + " takes --pixels " + list +
                                (list.find(' ') == std::string::npos ? " only" : "") + ", not " +
                                std::string(format.name);
    if (format.byLayout) {
        if (!target.TakesMono())
            throw Exception(refused);
        return nullptr;
    }
    const TargetFormat* first = nullptr;
    const TargetFormat* row = nullptr;
    for (const TargetFormat& each : target.formats) {
        if (each.pixels != format.name)
            continue;
        if (first == nullptr)
            first = &each;
        if (row == nullptr &&
            (!request.byteOrder || !format.byteOrderApplies || each.byteOrder == request.byteOrder))
            row = &each;
    }
    if (first == nullptr)
        throw Exception(refused);
    const std::string withFormat = forTarget + " --pixels " + std::string(format.name);
    if (row == nullptr)
        throw Exception("--byte-order " + std::string(ByteOrderName(*request.byteOrder)) +
                        " cannot be combined with " + withFormat + ": the library reads " +
                        (first->byteOrder
                             ? std::string(ByteOrderName(*first->byteOrder)) + "-endian bytes"
                             : std::string("uint16_t values")));
    if (request.channelOrder && row->channelOrder && format.IsColour() &&
        *request.channelOrder != ChannelOrder::Rgb)
        throw Exception("--channel-order bgr cannot be combined with " + withFormat +
                        ": the library reads the colours itself");
    if (request.mask && row->maskCall.empty())
        throw Exception("--mask cannot be combined with " + withFormat + ": " +
                        std::string(CallName(row->drawingCall)) + " draws no mask");
    if (row->text != TargetText::Array && request.compress)
        throw Exception("--compress cannot be combined with " + withFormat +
                        ": LVGL draws the image's bytes as they are");
    if (row->text != TargetText::Array && request.table)
        throw Exception("--table cannot be combined with " + withFormat +
                        ": each picture is an image descriptor of its own");
    return row;
}

PixelPacking TargetPacking(const TargetFormat& row, std::optional<ChannelOrder> channelOrder)
{
    PixelPacking packing;
    packing.byteOrder = row.byteOrder;
    packing.channelOrder = row.channelOrder.value_or(channelOrder.value_or(ChannelOrder::Rgb));
    return packing;
}
