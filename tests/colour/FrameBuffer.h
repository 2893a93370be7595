#pragma once

// What the host models draw into and read back: a picture of one pixel type with the
// clipping that the drawing libraries apply (a pixel outside the buffer is dropped).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct Rgb888 {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb888&, const Rgb888&) = default;
};

// A level of a channel of max + 1 levels back to 8 bits, as the converter's --preview
// expands it: the models widen the same way, so that comparing a drawing with a preview
// shows faults of format and order rather than a library's own rounding.
constexpr std::uint8_t ExpandLevel(unsigned level, unsigned max)
{
    return static_cast<std::uint8_t>((level * 255 + max / 2) / max);
}

constexpr Rgb888 Rgb565ToRgb888(std::uint16_t v)
{
    return {ExpandLevel(v >> 11, 31), ExpandLevel((v >> 5) & 63, 63), ExpandLevel(v & 31, 31)};
}

constexpr Rgb888 Rgb332ToRgb888(std::uint8_t v)
{
    return {ExpandLevel(v >> 5, 7), ExpandLevel((v >> 2) & 7, 7), ExpandLevel(v & 3, 3)};
}

template <typename Pixel> class FrameBuffer {
public:
    FrameBuffer(int width, int height, Pixel fill = {})
        : width_(width), height_(height),
          pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill)
    {
    }

    int Width() const { return width_; }
    int Height() const { return height_; }

    void Set(int x, int y, Pixel value)
    {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            pixels_[Index(x, y)] = value;
    }

    Pixel At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") is outside the frame buffer");
        return pixels_[Index(x, y)];
    }

private:
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_;
    int height_;
    std::vector<Pixel> pixels_;
};
