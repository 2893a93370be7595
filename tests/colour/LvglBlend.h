#pragma once

// What the two LVGL models share: how a pixel of a descriptor is laid into the RGB888
// frame buffer. A pixel with alpha a is laid over what is
// there as (colour * a + below * (255 - a) + 127) / 255; A8 and the alpha-only formats take
// their colour from the caller, as LVGL takes it from the image's recolor style.

#include "FrameBuffer.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lvgl_draw {

struct Pixel {
    Rgb888 colour;
    std::uint8_t alpha = 255;
};

inline void Put(FrameBuffer<Rgb888>& target, int x, int y, Pixel pixel)
{
    if (x < 0 || y < 0 || x >= target.Width() || y >= target.Height() || pixel.alpha == 0)
        return;
    const Rgb888 below = target.At(x, y);
    const auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
        return static_cast<std::uint8_t>((top * pixel.alpha + bottom * (255 - pixel.alpha) + 127) /
                                         255);
    };
    target.Set(
        x, y,
        {mix(pixel.colour.r, below.r), mix(pixel.colour.g, below.g), mix(pixel.colour.b, below.b)});
}

inline void Check(bool good, const std::string& what)
{
    if (!good)
        throw std::runtime_error("LVGL image: " + what);
}

inline std::uint16_t Little16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint16_t Big16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Index i of a row of values of `bits` bits each, the leftmost in the highest bits.
inline unsigned Packed(const std::uint8_t* row, int i, int bits)
{
    const int bit = i * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

} // namespace lvgl_draw
