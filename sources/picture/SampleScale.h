#pragma once

#include <cstdint>

// A sample of at most `max` (the largest value its depth or maxval allows) as an 8-bit
// value, rounded to the nearest, a half up: the same on every machine.
constexpr std::uint8_t ScaleSample(std::uint32_t value, std::uint32_t max)
{
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}
