#pragma once

#include "pixels/Pixels.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The C type of the array's elements.
enum class ElementType { Uint8, Uint16 };

// Where the leftmost of the pixels that share a byte goes.
enum class PixelOrder { Msb, Lsb };

// How a 16-bit pixel is written as two bytes: big, its high byte first (as a controller
// takes it over SPI); little, as a little-endian processor holds a uint16_t.
enum class ByteOrder { Big, Little };

// The order of red and blue in every colour format, for panels wired BGR.
enum class ChannelOrder { Rgb, Bgr };

// The names --pixel-order, --byte-order and --channel-order take.
template <typename Value> struct OrderName {
    std::string_view name;
    Value value;
};
inline constexpr OrderName<PixelOrder> kPixelOrders[] = {{"msb", PixelOrder::Msb},
                                                         {"lsb", PixelOrder::Lsb}};
inline constexpr OrderName<ByteOrder> kByteOrders[] = {{"big", ByteOrder::Big},
                                                       {"little", ByteOrder::Little}};
inline constexpr OrderName<ChannelOrder> kChannelOrders[] = {{"rgb", ChannelOrder::Rgb},
                                                             {"bgr", ChannelOrder::Bgr}};

struct PixelFormat {
    std::string_view name;
    // The bits of each channel in the pixel's bits, the highest first: the luma's alone
    // for a grey format; for a colour one the first channel's, red in the RGB order (blue
    // in BGR), then green's and the last channel's.
    std::array<std::uint8_t, 3> channelBits{};
    std::size_t channels = 0;
    int bitsPerPixel = 0;
    // The element without --byte-order.
    ElementType element = ElementType::Uint8;
    // Where --pixel-order applies, its default.
    std::optional<PixelOrder> pixelOrder;
    bool byteOrderApplies = false;
    // mono: packed by the layouts of the page packing instead.
    bool byLayout = false;

    bool IsColour() const { return channels == 3; }
};

// Every --pixels format, the default first.
inline constexpr std::array<PixelFormat, 7> kPixelFormats{{
    {"mono", {1, 0, 0}, 1, 1, ElementType::Uint8, std::nullopt, false, true},
    {"gray2", {2, 0, 0}, 1, 2, ElementType::Uint8, PixelOrder::Msb, false, false},
    {"gray4", {4, 0, 0}, 1, 4, ElementType::Uint8, PixelOrder::Msb, false, false},
    {"gray8", {8, 0, 0}, 1, 8, ElementType::Uint8, std::nullopt, false, false},
    {"rgb332", {3, 3, 2}, 3, 8, ElementType::Uint8, std::nullopt, false, false},
    {"rgb565", {5, 6, 5}, 3, 16, ElementType::Uint16, std::nullopt, true, false},
    {"rgb888", {8, 8, 8}, 3, 24, ElementType::Uint8, std::nullopt, false, false},
}};

// The format of that name, or null.
const PixelFormat* FindPixelFormat(std::string_view name);

struct PixelPacking {
    PixelOrder pixelOrder = PixelOrder::Msb;
    // None: a format of uint16_t elements stays values.
    std::optional<ByteOrder> byteOrder;
    ChannelOrder channelOrder = ChannelOrder::Rgb;
};

// The largest level of each channel of LevelsOptions::maxima (red, green, blue for a
// colour format), as the format and the channel order give them.
std::vector<int> LevelMaxima(const PixelFormat& format, ChannelOrder order);

// The element of the array: uint16_t values, or bytes once --byte-order is given.
ElementType ElementOf(const PixelFormat& format, const PixelPacking& packing);

// The bytes of a row of that width: every row starts on a byte.
std::uint64_t RowBytes(const PixelFormat& format, std::int32_t width);

// levels holds width pixels of LevelMaxima's channels; out gets RowBytes, the bits
// after the last pixel 0. An array of uint16_t values gets each value high byte first,
// the order of --byte-order big, in which its text and --compress take it.
void PackLevelRow(const PixelFormat& format, const PixelPacking& packing,
                  const std::uint8_t* levels, std::int32_t width, std::uint8_t* out);
void UnpackLevelRow(const PixelFormat& format, const PixelPacking& packing,
                    const std::uint8_t* bytes, std::int32_t width, std::uint8_t* levels);

// The whole picture's rows, top first.
std::vector<std::uint8_t> PackLevels(const LevelPicture& levels, const PixelFormat& format,
                                     const PixelPacking& packing);
// Throws Exception, naming the format and both sizes, unless bytes holds exactly the rows
// of a picture of that size.
LevelPicture UnpackLevels(std::span<const std::uint8_t> bytes, std::int32_t width,
                          std::int32_t height, const PixelFormat& format,
                          const PixelPacking& packing);

// The mask of --mask: one bit a pixel in rows that each start on a byte, the leftmost
// pixel in the highest bit, a 1 bit where the mask is set.
std::vector<std::uint8_t> PackMask(const LevelPicture& levels);

// The options that give a format and packing, as the command line takes them and the text
// of the converter states them: "--pixels rgb565 --byte-order little", each option that
// applies and differs from its default.
std::string PixelOptionsText(const PixelFormat& format, const PixelPacking& packing);

struct StatedPixels {
    const PixelFormat* format = nullptr;
    PixelPacking packing;
};

// What PixelOptionsText wrote, or none for any other text.
std::optional<StatedPixels> ReadPixelOptionsText(std::string_view text);
