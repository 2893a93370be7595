/*
 * Keeps a constant table of display presets, finds them by name, refuses pictures larger than a
 * preset's panel, and settles the pixel format and packing of a run. ChoosePixels fixes the format
 * first, since the later choices of pixel and byte order depend on it. Without a target the
 * packing is put together order by order; with one, a matching target row replaces it as a whole.
 */
#include "driver/Display.h"

#include "base/Exception.h"
#include "base/Named.h"

namespace {

// The one-bit presets are the page layout; what tells their controllers apart is the width
// of their display RAM and where the panel starts in it, or how many columns one chip
// drives. The grey and colour ones give the format and order their RAM write takes, as the
// controller models of tests/colour/Controllers.h read them back.
constexpr Display kDisplays[] = {
    {.name = "ssd1306",
     .width = 128,
     .height = 64,
     .source = "SSD1306 datasheet: 128 x 64 GDDRAM in 8 pages"},
    {.name = "sh1106",
     .width = 128,
     .height = 64,
     .ramWidth = 132,
     .offset = 2,
     .source = "SH1106 datasheet: 132 x 64 RAM, a 128-column panel from column 2"},
    {.name = "ks0108",
     .height = 64,
     .chipWidth = 64,
     .source = "KS0108B datasheet: 64 columns x 8 pages per chip"},
    {.name = "pcd8544",
     .width = 84,
     .height = 48,
     .source = "PCD8544 datasheet: 84 x 48 RAM in 6 banks"},
    {.name = "st7565",
     .width = 132,
     .height = 64,
     .ramWidth = 132,
     .source = "ST7565R datasheet: 132 x 65 RAM, pages 0-7 of 132 columns"},
    {.name = "ssd1309",
     .width = 128,
     .height = 64,
     .source = "SSD1309 datasheet: 128 x 64 GDDRAM in 8 pages, as the SSD1306"},
    {.name = "sh1107",
     .width = 128,
     .height = 128,
     .source = "SH1107 datasheet: 128 x 128 RAM in 16 pages of 128 columns"},
    {.name = "uc1701",
     .width = 132,
     .height = 64,
     .ramWidth = 132,
     .source = "UC1701 datasheet: 132 x 65 RAM, pages 0-7 of 132 columns"},
    {.name = "ssd1322",
     .width = 256,
     .height = 64,
     .pixels = "gray4",
     .source = "Solomon Systech SSD1322 datasheet: GDDRAM of 480 x 128 4-bit pixels, a column "
               "address 4 of them, with nibble re-map (Set Re-map A0h, A[2] = 1) the left pixel "
               "in the first byte's high nibble; Write RAM 5Ch. Newhaven NHD-3.12-25664UCY2: "
               "the 256 x 64 panel on SEG112..SEG367"},
    {.name = "ssd1327",
     .width = 128,
     .height = 128,
     .pixels = "gray4",
     .pixelOrder = PixelOrder::Lsb,
     .source = "Solomon Systech SSD1327 datasheet: GDDRAM of 128 x 128 4-bit pixels, two a "
               "byte, at reset (Set Re-map A0h, A[1] = 0) the left pixel in D[3:0]"},
    {.name = "ssd1351",
     .width = 128,
     .height = 128,
     .pixels = "rgb565",
     .byteOrder = ByteOrder::Big,
     .source = "Solomon Systech SSD1351 datasheet: 65k colour data format (Set Re-map / Color "
               "Depth A0h, A[7:6] = 01), 2 bytes a pixel, high byte first; Write RAM 5Ch"},
    {.name = "st7735",
     .width = 128,
     .height = 160,
     .pixels = "rgb565",
     .byteOrder = ByteOrder::Big,
     .source = "Sitronix ST7735 datasheet V1.7: 128RGB x 160 (GM = 011), 4-line serial 16 bits "
               "a pixel (COLMOD 3Ah = 05h), R4..R0 G5..G3 first; RAMWR 2Ch"},
    {.name = "st7789",
     .width = 240,
     .height = 320,
     .pixels = "rgb565",
     .byteOrder = ByteOrder::Big,
     .source = "Sitronix ST7789V datasheet: 240 x 320 RAM, 4-line serial 16 bits a pixel "
               "(COLMOD 3Ah = 55h), high byte first; RAMWR 2Ch"},
    {.name = "st7789-240",
     .width = 240,
     .height = 240,
     .pixels = "rgb565",
     .byteOrder = ByteOrder::Big,
     .source = "Sitronix ST7789V datasheet, as st7789: a 240 x 240 panel on the RAM's first "
               "240 rows"},
    {.name = "ili9341",
     .width = 240,
     .height = 320,
     .pixels = "rgb565",
     .byteOrder = ByteOrder::Big,
     .source = "Ilitek ILI9341 datasheet: 240 x 320, 4-line serial 65K colours (Pixel Format "
               "Set 3Ah = 55h), high byte first; Memory Write 2Ch"},
};

} // namespace

// The span views the table itself, which has static storage, so it stays valid for the whole run.
// A field that an entry leaves out has the default from Display: ks0108 gives no width and no
// pixels, so it takes any width and is mono.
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
    // A picture exactly as large as the panel passes, and no turned fit is tried: pcd8544 takes 84
    // x 48 but refuses 48 x 84. Width 0 switches off only the width test, so ks0108 takes 500 x 64
    // and refuses 500 x 65.
    if ((display.width > 0 && width > display.width) || height > display.height)
        throw Exception("picture of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels is larger than the " + std::string(display.name) + "'s " +
                            (display.width > 0 ? std::to_string(display.width) : "any width") +
                            " x " + std::to_string(display.height) + " pixels",
                        kFitPanelStep);
}

// With ssd1351 and no other options, the format becomes rgb565, the byte order Big and the channel
// order Rgb. A byte order in the request would win over the display's.
ChosenPixels ChoosePixels(const PixelsRequest& request, const Display* display,
                          const Target* target)
{
    const PixelFormat* displayFormat =
        display != nullptr ? FindPixelFormat(display->pixels) : nullptr;
    ChosenPixels chosen;
    chosen.format = request.format;
    // A target that takes mono gets the first entry of kPixelFormats, whatever its own list holds.
    // For other targets the list must not be empty, since its front is read unchecked. The display
    // has no say while the target gives a format.
    if (chosen.format == nullptr && target != nullptr)
        chosen.format = target->TakesMono() ? &kPixelFormats.front()
                                            : FindPixelFormat(target->formats.front().pixels);
    if (chosen.format == nullptr)
        chosen.format = displayFormat != nullptr ? displayFormat : &kPixelFormats.front();
    // True only where the display's own orders may be used. The formats are compared by address,
    // so a request must point to the object FindPixelFormat returns, not to a copy. Without a
    // display displayFormat is null while the chosen format is not, so this is false and display
    // is not dereferenced below.
    const bool displays = target == nullptr && chosen.format == displayFormat;
    PixelPacking& packing = chosen.packing;
    // A format without a pixel order keeps the default of PixelPacking, even if the request names
    // one. Otherwise the request comes first, then the display, then the format: gray4 on ssd1327
    // gets Lsb from the display.
    if (chosen.format->pixelOrder)
        packing.pixelOrder = request.pixelOrder.value_or(displays ? display->pixelOrder
                                                                  : *chosen.format->pixelOrder);
    packing.byteOrder = request.byteOrder;
    // The byte order may stay empty after this, when neither the request nor the display gives
    // one. A requested order is kept even where byteOrderApplies is false.
    if (!packing.byteOrder && displays && chosen.format->byteOrderApplies)
        packing.byteOrder = display->byteOrder;
    packing.channelOrder = request.channelOrder.value_or(ChannelOrder::Rgb);
    if (target == nullptr)
        return chosen;
    // The request's orders are passed as given rather than from packing, so that an order nobody
    // asked for stays distinguishable from an explicit one; packing already has Rgb filled in.
    chosen.target = FindTargetFormat(*target, {.format = chosen.format,
                                               .byteOrder = request.byteOrder,
                                               .channelOrder = request.channelOrder,
                                               .mask = request.mask,
                                               .compress = request.compress,
                                               .table = request.table});
    // The row's packing overwrites everything gathered above, pixel order included; a null row
    // leaves it as it was.
    if (chosen.target != nullptr)
        packing = TargetPacking(*chosen.target, request.channelOrder);
    return chosen;
}
