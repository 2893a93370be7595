#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A device-independent bitmap as read from a BMP file or an icon entry.
struct Dib {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // As the file stores it: 1, 4, 8, 16, 24 or 32 bits per pixel; rgb555 tells the
    // 5-5-5 kind of 16 bits from the others.
    int bitCount = 0;
    bool rgb555 = false;
    // Rows top first, stride bytes each. Up to 8 bits per pixel a row holds palette
    // indices at the file's bit count, the first pixel in the high bits of its byte;
    // deeper pictures are held as red, green and blue bytes (storedBits 24).
    int storedBits = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> pixels;
    // 1 << storedBits colours of an indexed picture, entries the file lacks are black.
    std::vector<std::uint32_t> palette;
    // An icon's AND mask (1 = transparent), one bit per pixel, rows top first,
    // maskStride bytes each; empty for a BMP file.
    std::vector<std::uint8_t> mask;
    std::size_t maskStride = 0;
};

// 24-bit RGB of pixel (x, y), red in the lowest byte.
std::uint32_t DibPixel(const Dib& dib, std::int32_t x, std::int32_t y);

// Reads a whole .bmp file. Throws Exception "<name>: <what is wrong>", telling a
// damaged file from an unsupported one.
Dib ReadBmpFile(std::span<const std::uint8_t> file, std::string_view name);

// Reads the DIB of an icon entry: an info header whose height counts the colour rows
// and the AND mask together, the palette, the colour rows, then the mask.
Dib ReadIconDib(std::span<const std::uint8_t> entry, std::string_view name);
