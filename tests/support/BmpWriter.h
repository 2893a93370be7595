#pragma once

#include "tests/support/Bytes.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// Builds one-bit BMP files for tests and benchmarks: a 40-byte info header, a
// two-colour palette and bottom-up rows padded to 4 bytes.
struct OneBitBmp {
    // One string per row, top first, all of one length: '#' takes palette entry 1,
    // anything else entry 0.
    std::vector<std::string> rows;
    // 24-bit RGB, red in the lowest byte.
    std::uint32_t color0 = 0xFFFFFF;
    std::uint32_t color1 = 0x000000;

    std::vector<std::uint8_t> Bytes() const
    {
        const std::uint32_t width = rows.empty() ? 0 : static_cast<std::uint32_t>(rows[0].size());
        const std::uint32_t height = static_cast<std::uint32_t>(rows.size());
        const std::uint32_t rowBytes = (width + 31) / 32 * 4;
        const std::uint32_t offset = 14 + 40 + 8;
        std::vector<std::uint8_t> bytes;
        bytes.reserve(offset + rowBytes * height);
        auto color = [&](std::uint32_t rgb) {
            bytes.push_back(static_cast<std::uint8_t>(rgb >> 16));
            bytes.push_back(static_cast<std::uint8_t>(rgb >> 8));
            bytes.push_back(static_cast<std::uint8_t>(rgb));
            bytes.push_back(0);
        };
        bytes.push_back('B');
        bytes.push_back('M');
        Append32(bytes, offset + rowBytes * height);
        Append32(bytes, 0);
        Append32(bytes, offset);
        Append32(bytes, 40);
        Append32(bytes, width);
        Append32(bytes, height);
        Append16(bytes, 1);
        Append16(bytes, 1);
        Append32(bytes, 0);
        Append32(bytes, rowBytes * height);
        Append32(bytes, 2835);
        Append32(bytes, 2835);
        Append32(bytes, 2);
        Append32(bytes, 0);
        color(color0);
        color(color1);
        for (std::uint32_t row = height; row-- > 0;) {
            std::vector<std::uint8_t> line(rowBytes, 0);
            for (std::uint32_t x = 0; x < width; ++x)
                if (rows[row][x] == '#')
                    line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            bytes.insert(bytes.end(), line.begin(), line.end());
        }
        return bytes;
    }

    void Write(const std::string& path) const { WriteBytes(path, Bytes()); }

    static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file)
            throw std::runtime_error("cannot write " + path);
    }
};
