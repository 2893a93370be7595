#pragma once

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
};
