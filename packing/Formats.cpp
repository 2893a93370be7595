/*
 * Turns rows of channel levels, one byte a level, into the bytes of a pixel format and back, and
 * writes and parses the option text that names a format. Packing joins a pixel's levels into one
 * number, then puts it into a shared byte or spreads it over whole bytes; unpacking takes these
 * steps in reverse. Both directions use the same helpers for channel order, bit position and byte
 * order, which keeps them inverse to each other. The whole-picture functions work out the strides
 * and leave the packing to the row functions.
 */
#include "packing/Formats.h"

#include "base/Exception.h"

#include <algorithm>
#include <cassert>
#include <sstream>
#include <string>

namespace {

// The picture's channel that goes into the pixel's bits as the format's kth channel.
std::size_t SourceChannel(const PixelFormat& format, const PixelPacking& packing, std::size_t k)
{
    // Swapping k with 2 - k exchanges red and blue and leaves green, channel 1, in place. A grey
    // format ignores the order, as 2 - 0 would index past its one level.
    return format.IsColour() && packing.channelOrder == ChannelOrder::Bgr ? 2 - k : k;
}

// Joins one pixel's levels, the format's first channel ending up highest. For rgb332 the levels 5,
// 2, 1 give 5, then 5 << 3 | 2 = 42, then 42 << 2 | 1 = 0xA9. Levels are not masked, so one above
// its channel's maximum would spill into the channel before it.
std::uint32_t PixelValue(const PixelFormat& format, const PixelPacking& packing,
                         const std::uint8_t* levels)
{
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < format.channels; ++k)
        value = value << format.channelBits[k] | levels[SourceChannel(format, packing, k)];
    return value;
}

// Undoes PixelValue. The last channel lies lowest, so the channels are taken off from the back:
// 0xA9 in rgb332 gives 1, then 2, then 5.
void PutPixelValue(const PixelFormat& format, const PixelPacking& packing, std::uint32_t value,
                   std::uint8_t* levels)
{
    for (std::size_t k = format.channels; k-- > 0;) {
        const unsigned bits = format.channelBits[k];
        levels[SourceChannel(format, packing, k)] =
            static_cast<std::uint8_t>(value & ((1u << bits) - 1));
        value >>= bits;
    }
}

// Where a pixel of fewer than 8 bits sits in its byte.
unsigned SubByteShift(const PixelFormat& format, const PixelPacking& packing, std::int32_t x)
{
    const auto bits = static_cast<unsigned>(format.bitsPerPixel);
    // The pixel's place among those sharing its byte, counted from the left. For gray2 and x = 1
    // the slot is 1, so the shift is 4 with Msb and 2 with Lsb.
    const unsigned slot = static_cast<unsigned>(x) % (8 / bits);
    // A format without a pixel order of its own is packed Msb whatever the packing says.
    const PixelOrder order = format.pixelOrder ? packing.pixelOrder : PixelOrder::Msb;
    return order == PixelOrder::Msb ? 8 - bits * (slot + 1) : bits * slot;
}

bool LittleEndian(const PixelFormat& format, const PixelPacking& packing)
{
    // An unset byteOrder compares unequal to Little, so it means high byte first, just as Big
    // does.
    return format.byteOrderApplies && packing.byteOrder == ByteOrder::Little;
}

// The mask as a one-channel, one-bit format, so that PackLevelRow can pack it. Having no
// pixelOrder, it puts the leftmost pixel in the highest bit.
constexpr PixelFormat kMaskBits{"mask",       {1, 0, 0}, 1,    1, ElementType::Uint8,
                                std::nullopt, false,     false};

} // namespace

// The name must match exactly, case included. The pointer leads into the static kPixelFormats, so
// it stays valid and must not be deleted.
const PixelFormat* FindPixelFormat(std::string_view name)
{
    const auto* found = std::find_if(kPixelFormats.begin(), kPixelFormats.end(),
                                     [name](const PixelFormat& f) { return f.name == name; });
    return found == kPixelFormats.end() ? nullptr : found;
}

std::vector<int> LevelMaxima(const PixelFormat& format, ChannelOrder order)
{
    std::vector<int> maxima;
    for (std::size_t c = 0; c < format.channels; ++c) {
        // The maxima follow the picture's channels, not the pixel's bits, so the lookup is swapped
        // as in SourceChannel. rgb332 gives 7, 7, 3 in the Rgb order and 3, 7, 7 in Bgr, where red
        // gets the two-bit field.
        const std::size_t k = format.IsColour() && order == ChannelOrder::Bgr ? 2 - c : c;
        maxima.push_back((1 << format.channelBits[k]) - 1);
    }
    return maxima;
}

ElementType ElementOf(const PixelFormat& format, const PixelPacking& packing)
{
    // Giving Big also switches to bytes, although the byte sequence is the same as with no order
    // given.
    return packing.byteOrder && format.byteOrderApplies ? ElementType::Uint8 : format.element;
}

std::uint64_t RowBytes(const PixelFormat& format, std::int32_t width)
{
    // Rounds up to whole bytes: 5 pixels of gray2 are 10 bits, (10 + 7) / 8 = 2 bytes. The product
    // is taken in 64 bits so that a large width does not overflow; width must not be negative.
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(format.bitsPerPixel) +
            7) /
           8;
}

void PackLevelRow(const PixelFormat& format, const PixelPacking& packing,
                  const std::uint8_t* levels, std::int32_t width, std::uint8_t* out)
{
    const std::size_t channels = format.channels;
    if (format.bitsPerPixel < 8) {
        // The pixels are ORed in below, so old contents have to go first; this also makes the
        // unused bits at the end 0.
        std::fill_n(out, RowBytes(format, width), 0);
        const int perByte = 8 / format.bitsPerPixel;
        for (std::int32_t x = 0; x < width; ++x, levels += channels)
            out[x / perByte] |= static_cast<std::uint8_t>(PixelValue(format, packing, levels)
                                                          << SubByteShift(format, packing, x));
        return;
    }
    const auto bytes = static_cast<std::size_t>(format.bitsPerPixel / 8);
    const bool little = LittleEndian(format, packing);
    for (std::int32_t x = 0; x < width; ++x, levels += channels, out += bytes) {
        const std::uint32_t value = PixelValue(format, packing, levels);
        // i counts the value's bytes from the lowest. The rgb565 value 0xF800 becomes F8 00, or 00
        // F8 when little; rgb888 never counts as little, so its first channel comes first.
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::size_t place = little ? i : bytes - 1 - i;
            out[place] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
}

// Reads the layout PackLevelRow writes, with the same shifts and byte places. Filler bits after
// the last pixel are not looked at.
void UnpackLevelRow(const PixelFormat& format, const PixelPacking& packing,
                    const std::uint8_t* bytes, std::int32_t width, std::uint8_t* levels)
{
    const std::size_t channels = format.channels;
    if (format.bitsPerPixel < 8) {
        const int perByte = 8 / format.bitsPerPixel;
        const unsigned mask = (1u << format.bitsPerPixel) - 1;
        for (std::int32_t x = 0; x < width; ++x, levels += channels)
            PutPixelValue(format, packing,
                          bytes[x / perByte] >> SubByteShift(format, packing, x) & mask, levels);
        return;
    }
    const auto size = static_cast<std::size_t>(format.bitsPerPixel / 8);
    const bool little = LittleEndian(format, packing);
    for (std::int32_t x = 0; x < width; ++x, levels += channels, bytes += size) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= std::uint32_t{bytes[little ? i : size - 1 - i]} << (8 * i);
        PutPixelValue(format, packing, value, levels);
    }
}

std::vector<std::uint8_t> PackLevels(const LevelPicture& levels, const PixelFormat& format,
                                     const PixelPacking& packing)
{
    // A differing channel count would make the row stride below wrong and mix up neighbouring
    // pixels.
    assert(levels.Channels() == format.channels);
    const auto rowBytes = static_cast<std::size_t>(RowBytes(format, levels.width));
    const std::size_t rowLevels = static_cast<std::size_t>(levels.width) * format.channels;
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(levels.height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(levels.height); ++y)
        PackLevelRow(format, packing, levels.levels.data() + y * rowLevels, levels.width,
                     bytes.data() + y * rowBytes);
    return bytes;
}

LevelPicture UnpackLevels(std::span<const std::uint8_t> bytes, std::int32_t width,
                          std::int32_t height, const PixelFormat& format,
                          const PixelPacking& packing)
{
    assert(width >= 0 && height >= 0);
    const std::uint64_t rowBytes = RowBytes(format, width);
    const std::uint64_t needed = rowBytes * static_cast<std::uint64_t>(height);
    // Surplus bytes are refused as well as missing ones, since either means that the size or the
    // format does not match the array. The check also keeps the row reads below within bytes.
    if (bytes.size() != needed)
        throw Exception("the array holds " + std::to_string(bytes.size()) + " bytes, a " +
                        std::to_string(width) + " x " + std::to_string(height) + " " +
                        std::string(format.name) + " picture takes " + std::to_string(needed));
    LevelPicture levels;
    levels.width = width;
    levels.height = height;
    // The maxima need the same channel order as the unpacking, or red and blue would be scaled by
    // each other's range.
    levels.maxima = LevelMaxima(format, packing.channelOrder);
    const std::size_t rowLevels = static_cast<std::size_t>(width) * format.channels;
    levels.levels.resize(rowLevels * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        UnpackLevelRow(format, packing, bytes.data() + y * rowBytes, width,
                       levels.levels.data() + y * rowLevels);
    return levels;
}

// levels.mask must hold width * height entries of 0 or 1, a byte a pixel. A 2 would set the bit of
// the pixel to its left, because PixelValue does not mask.
std::vector<std::uint8_t> PackMask(const LevelPicture& levels)
{
    const auto rowBytes = static_cast<std::size_t>(RowBytes(kMaskBits, levels.width));
    const auto width = static_cast<std::size_t>(levels.width);
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(levels.height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(levels.height); ++y)
        PackLevelRow(kMaskBits, {}, levels.mask.data() + y * width, levels.width,
                     bytes.data() + y * rowBytes);
    return bytes;
}

namespace {

// The result of the search is used unchecked, so each value of the enum needs an entry in its
// table.
template <typename Value, std::size_t count>
std::string_view NameOf(const OrderName<Value> (&names)[count], Value value)
{
    return std::find_if(std::begin(names), std::end(names),
                        [value](const OrderName<Value>& each) { return each.value == value; })
        ->name;
}

// Leaves value untouched when the name is unknown.
template <typename Value, std::size_t count>
bool ReadName(const OrderName<Value> (&names)[count], std::string_view name, Value& value)
{
    const auto* found =
        std::find_if(std::begin(names), std::end(names),
                     [name](const OrderName<Value>& each) { return each.name == name; });
    if (found == std::end(names))
        return false;
    value = found->value;
    return true;
}

} // namespace

// The options come in a fixed order, and one that does not apply to the format is left out even if
// the packing sets it. A byte order is written even when it is big, because the default is none.
// This exact form matters to ReadPixelOptionsText, which compares against it.
std::string PixelOptionsText(const PixelFormat& format, const PixelPacking& packing)
{
    std::string text = "--pixels " + std::string(format.name);
    if (format.pixelOrder && packing.pixelOrder != *format.pixelOrder)
        text += " --pixel-order " + std::string(NameOf(kPixelOrders, packing.pixelOrder));
    if (format.byteOrderApplies && packing.byteOrder)
        text += " --byte-order " + std::string(NameOf(kByteOrders, *packing.byteOrder));
    if (format.IsColour() && packing.channelOrder != ChannelOrder::Rgb)
        text += " --channel-order " + std::string(NameOf(kChannelOrders, packing.channelOrder));
    return text;
}

std::optional<StatedPixels> ReadPixelOptionsText(std::string_view text)
{
    std::istringstream words{std::string(text)};
    std::string option;
    std::string value;
    StatedPixels stated;
    if (!(words >> option >> value) || option != "--pixels")
        return std::nullopt;
    stated.format = FindPixelFormat(value);
    if (stated.format == nullptr)
        return std::nullopt;
    // Options are read in pairs. A last option without its value ends the loop without an error
    // and is caught by the comparison at the end.
    while (words >> option >> value) {
        // ReadName needs a plain ByteOrder to write to, while the packing holds an optional one,
        // so the value is copied over once it has been read.
        ByteOrder byteOrder{};
        const bool read = option == "--pixel-order"
                              ? ReadName(kPixelOrders, value, stated.packing.pixelOrder)
                          : option == "--channel-order"
                              ? ReadName(kChannelOrders, value, stated.packing.channelOrder)
                          : option == "--byte-order" ? ReadName(kByteOrders, value, byteOrder)
                                                     : false;
        if (!read)
            return std::nullopt;
        if (option == "--byte-order")
            stated.packing.byteOrder = byteOrder;
    }
    // Exactly the text written, nothing more.
    if (PixelOptionsText(*stated.format, stated.packing) != text)
        return std::nullopt;
    return stated;
}
