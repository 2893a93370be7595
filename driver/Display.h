#pragma once

#include "output/Output.h"
#include "packing/Packing.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A display controller: the largest picture its panel shows, and how its RAM takes the
// bytes: the page layout's geometry of a one-bit controller, or the pixel format and order
// of a grey or colour one's RAM write.
struct Display {
    std::string_view name{};
    // 0 for any width.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The page layout's geometry for it (see SourceOptions); 0 for none.
    std::int32_t chipWidth = 0;
    std::int32_t ramWidth = 0;
    std::int32_t offset = 0;
    // Its name in kPixelFormats, and where the format has them the pixel order and byte
    // order its RAM write takes.
    std::string_view pixels = "mono";
    PixelOrder pixelOrder = PixelOrder::Msb;
    std::optional<ByteOrder> byteOrder{};
    // Where its figures come from.
    std::string_view source{};
};

// Every display --display knows, in the order the help lists them.
std::span<const Display> Displays();

// The display of that name, or null.
const Display* FindDisplay(std::string_view name);

// Refuses, with an Exception, a picture larger than the display's panel.
void CheckDisplay(std::int32_t width, std::int32_t height, const Display& display);

// What --pixels, --pixel-order, --byte-order, --channel-order and --mask say, and whether
// --compress and --table are given; none where the option is not.
struct PixelsRequest {
    const PixelFormat* format = nullptr;
    std::optional<PixelOrder> pixelOrder{};
    std::optional<ByteOrder> byteOrder{};
    std::optional<ChannelOrder> channelOrder{};
    bool mask = false;
    bool compress = false;
    bool table = false;
};

struct ChosenPixels {
    const PixelFormat* format = nullptr;
    PixelPacking packing{};
    // The target's row for the format; null for mono or without a target.
    const TargetFormat* target = nullptr;
};

// The format and packing of a run: the options' own, else with --for the target's (its
// first format), else the display's (mono without one); each order as given, else the
// target's row's, else the display's where the format is the display's own. Throws
// Exception for what FindTargetFormat refuses.
ChosenPixels ChoosePixels(const PixelsRequest& request, const Display* display,
                          const Target* target);
