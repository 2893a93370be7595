#pragma once

#include "packing/PictureBitmap.h"

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

// A picture held in memory, for tests and benchmarks.
class MemoryBitmap final : public PictureBitmap {
public:
    static constexpr std::uint32_t kBlack = 0x000000;
    static constexpr std::uint32_t kWhite = 0xFFFFFF;

    MemoryBitmap(std::int32_t width, std::int32_t height, bool monochrome = true,
                 std::uint32_t background = kWhite)
        : width_(width), height_(height), monochrome_(monochrome),
          colors_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background)
    {
    }

    // Another bitmap's pixel colours, read one by one: the same picture without the
    // other's packed rows.
    static MemoryBitmap CopyOf(const PictureBitmap& bitmap)
    {
        MemoryBitmap copy(bitmap.Width(), bitmap.Height());
        for (std::int32_t y = 0; y < bitmap.Height(); ++y)
            for (std::int32_t x = 0; x < bitmap.Width(); ++x)
                copy.Set(x, y, bitmap.PixelColor(x, y));
        return copy;
    }

    // One string per row, top first: '#' is black, anything else the background.
    static MemoryBitmap FromRows(const std::vector<std::string>& rows)
    {
        MemoryBitmap bitmap(rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size()),
                            static_cast<std::int32_t>(rows.size()));
        for (std::int32_t y = 0; y < bitmap.height_; ++y)
            for (std::int32_t x = 0; x < bitmap.width_; ++x)
                if (rows[y][x] == '#')
                    bitmap.Set(x, y, kBlack);
        return bitmap;
    }

    void Set(std::int32_t x, std::int32_t y, std::uint32_t color) { colors_[Index(x, y)] = color; }

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    bool IsMonochrome() const override { return monochrome_; }
    std::uint32_t PixelColor(std::int32_t x, std::int32_t y) const override
    {
        return colors_[Index(x, y)];
    }

private:
    std::size_t Index(std::int32_t x, std::int32_t y) const
    {
        assert(x >= 0 && x < width_ && y >= 0 && y < height_);
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    std::int32_t width_;
    std::int32_t height_;
    bool monochrome_;
    std::vector<std::uint32_t> colors_;
};
