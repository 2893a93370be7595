#pragma once

#include "packing/PictureBitmap.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A one-bit picture held as packed rows, for tests and benchmarks: PixelColor and
// Packed describe the same pixels. The rows end with the last row's stride, so that
// reading beyond it is caught under AddressSanitizer.
class PackedBitmap final : public PictureBitmap {
public:
    static constexpr std::uint32_t kBlack = 0x000000;
    static constexpr std::uint32_t kWhite = 0xFFFFFF;

    // rows: height rows of stride bytes each, top first, the leftmost pixel in bit 7;
    // whatever lies beyond a row's last pixel is not part of the picture.
    PackedBitmap(std::int32_t width, std::int32_t height, std::size_t stride,
                 std::vector<std::uint8_t> rows, std::array<std::uint32_t, 2> colors)
        : width_(width), height_(height), stride_(stride), rows_(std::move(rows)), colors_(colors)
    {
        assert(stride_ >= (static_cast<std::size_t>(width_) + 7) / 8);
        assert(rows_.size() == stride_ * static_cast<std::size_t>(height_));
    }

    // One string per row, top first: '#' is the bit value whose colour is black (bit
    // value 1 when neither is), anything else the other one. Each row is padded to
    // stride bytes with the bits of '#', so that a pixel read from the padding shows.
    static PackedBitmap FromRows(const std::vector<std::string>& rows,
                                 std::array<std::uint32_t, 2> colors, std::size_t padding = 0)
    {
        const std::int32_t width = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
        const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8 + padding;
        const bool set = colors[0] != kBlack;
        std::vector<std::uint8_t> bytes(stride * rows.size(), set ? 0xFF : 0x00);
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < rows[y].size(); ++x) {
                const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
                std::uint8_t& byte = bytes[y * stride + x / 8];
                byte = (rows[y][x] == '#') == set ? (byte | bit) : (byte & ~bit);
            }
        return PackedBitmap(width, static_cast<std::int32_t>(rows.size()), stride, std::move(bytes),
                            colors);
    }

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    bool IsMonochrome() const override { return true; }
    std::uint32_t PixelColor(std::int32_t x, std::int32_t y) const override
    {
        assert(x >= 0 && x < width_ && y >= 0 && y < height_);
        const std::uint8_t byte =
            rows_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) / 8];
        return colors_[(byte >> (7 - x % 8)) & 1];
    }
    PackedRows Packed() const override { return {rows_.data(), stride_, {colors_[0], colors_[1]}}; }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::size_t stride_;
    std::vector<std::uint8_t> rows_;
    std::array<std::uint32_t, 2> colors_;
};
