#pragma once

#include "output/AvrSource.h"
#include "output/FontSource.h"
#include "packing/Packing.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// What a target's text holds besides its constants: the array of each picture (and
// NAME_mask[] with --mask), or an LVGL image descriptor after the array of its bytes.
enum class TargetText { Array, Lvgl9, Lvgl8 };

// Where an LVGL image keeps each pixel's alpha: nowhere, in a byte after each pixel's
// colour, or in a plane of a byte a pixel after all the rows.
enum class AlphaBytes { None, AfterEachPixel, AfterThePixels };

// An LVGL image as the library's documentation lays out one colour format.
struct LvglImage {
    // header.cf: an lv_color_format_t (LVGL 9) or LV_IMG_CF_ constant (LVGL 8).
    std::string_view colourFormat{};
    AlphaBytes alpha = AlphaBytes::None;
    // LVGL 8 has no grey format: a grey picture is an indexed one over a palette of 256
    // greys, the index its level.
    bool greyPalette = false;
    // The lv_conf.h settings the bytes assume, as a preprocessor condition; empty for any.
    std::string_view needs{};
};

// How a target takes pictures of one grey or colour format.
struct TargetFormat {
    // Its name in kPixelFormats.
    std::string_view pixels{};
    // How the library draws NAME, as its documentation shows the call.
    std::string_view drawingCall{};
    // The call with --mask; empty where the library draws no mask.
    std::string_view maskCall{};
    SourceStyle style = SourceStyle::ArduinoProgmem;
    // How the library reads a 16-bit pixel: none for uint16_t values. --byte-order may
    // only say the same.
    std::optional<ByteOrder> byteOrder{};
    // Set where the library reads the colours itself, so that --channel-order is refused.
    std::optional<ChannelOrder> channelOrder{};
    TargetText text = TargetText::Array;
    // A comment line of the text telling how the library must be set for the bytes;
    // empty for none.
    std::string_view setting{};
    // With an LVGL text: the image without --mask, and with it.
    LvglImage image{};
    LvglImage maskImage{};
};

// A drawing call of a graphics library, and the bits and declaration it wants.
struct Target {
    std::string_view name{};
    // Of a one-bit picture: how the library draws NAME, as its documentation shows the
    // call, the layout and the declaration; an empty call where it draws none.
    std::string_view drawingCall{};
    SourceLayout layout = SourceLayout::Rows;
    SourceStyle style = SourceStyle::ArduinoProgmem;
    // The font format the library's text drawing takes; none where it takes none of them.
    std::optional<FontFormat> fontFormat{};
    // The grey and colour formats it takes beside mono.
    std::span<const TargetFormat> formats{};

    bool TakesMono() const { return !drawingCall.empty(); }
};

// Every target --for knows, in the order the help lists them.
std::span<const Target> Targets();

// The target of that name, or null.
const Target* FindTarget(std::string_view name);

// The formats a target takes, as a message lists them: "mono, gray8 or rgb565".
std::string TargetPixelsList(const Target& target);

// What else the options say of the target's text.
struct TargetRequest {
    const PixelFormat* format = nullptr;
    // As given; none where the option is not.
    std::optional<ByteOrder> byteOrder{};
    std::optional<ChannelOrder> channelOrder{};
    bool mask = false;
    bool compress = false;
    bool table = false;
};

// The target's row for the format and byte order asked for: null for mono. Throws
// Exception, naming --for, the target and the option, for what the library cannot take:
// another format, a byte order or channel order other than it reads, a mask it cannot
// draw, and for an LVGL image --compress and --table.
const TargetFormat* FindTargetFormat(const Target& target, const TargetRequest& request);

// The packing of the target's row, given the channel order asked for.
PixelPacking TargetPacking(const TargetFormat& row, std::optional<ChannelOrder> channelOrder);
