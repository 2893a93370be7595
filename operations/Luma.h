#pragma once

#include <cstdint>

// The luma of a pixel, as the operations and every pixel step take it.

enum class Background { White, Black };

// Every channel laid over the background's level by its alpha, then
// (299 R + 587 G + 114 B + 500) / 1000.
inline std::uint8_t Luma(std::uint32_t rgba, std::uint32_t background)
{
    std::uint32_t red = rgba & 0xFF;
    std::uint32_t green = rgba >> 8 & 0xFF;
    std::uint32_t blue = rgba >> 16 & 0xFF;
    const std::uint32_t alpha = rgba >> 24;
    if (alpha != 255) {
        const auto over = [&](std::uint32_t channel) {
            return (channel * alpha + background * (255 - alpha) + 127) / 255;
        };
        red = over(red);
        green = over(green);
        blue = over(blue);
    }
    return static_cast<std::uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

inline std::uint8_t PixelLuma(std::uint32_t rgba, Background background)
{
    return Luma(rgba, background == Background::White ? 255 : 0);
}
