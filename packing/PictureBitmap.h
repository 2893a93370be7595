#pragma once

#include <cstddef>
#include <cstdint>

// What the conversion reads of a loaded picture: its size, whether it is one bit
// per pixel, and the colour of each pixel.
class PictureBitmap {
public:
    virtual ~PictureBitmap() = default;

    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    // True only for a device-independent bitmap with one bit per pixel.
    virtual bool IsMonochrome() const = 0;
    // 24-bit RGB with red in the lowest byte; (0, 0) is the top-left pixel.
    virtual std::uint32_t PixelColor(std::int32_t x, std::int32_t y) const = 0;

    // A one-bit picture may also hand out its rows packed, so that the conversion reads
    // eight pixels at a time: rows top first, stride bytes apart, the leftmost pixel in
    // bit 7; colors are the 24-bit colours of bit values 0 and 1. rows is null when the
    // picture has no such form, and every pixel is then read through PixelColor.
    struct PackedRows {
        const std::uint8_t* rows = nullptr;
        std::size_t stride = 0;
        std::uint32_t colors[2] = {0, 0};
    };
    virtual PackedRows Packed() const { return {}; }
};
