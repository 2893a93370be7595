#pragma once

// What the tests of the converter's grey and colour text share: the picture they convert,
// the preview read back as RGB, and the numbers of an array of the text.

#include "FrameBuffer.h"
#include "base/Picture.h"
#include "sources/Sources.h"
#include "tests/support/PngWriter.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// An 8-bit RGBA PNG of the colours rgba(x, y) makes (Rgba's order).
inline void WriteRgbaPng(const std::string& path, int width, int height,
                         const std::function<std::uint32_t(int x, int y)>& rgba)
{
    std::vector<png_writer::Bytes> rows;
    for (int y = 0; y < height; ++y) {
        png_writer::Bytes row;
        for (int x = 0; x < width; ++x)
            for (int shift = 0; shift < 32; shift += 8)
                row.push_back(static_cast<std::uint8_t>(rgba(x, y) >> shift));
        rows.push_back(row);
    }
    const png_writer::Bytes file = png_writer::Write(png_writer::Png(
        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8, 6, rows));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// The picture of a file, pixel by pixel as RGB, rows top first: a grey preview's grey in
// each channel.
inline std::vector<Rgb888> PictureRgb(const std::string& path)
{
    const Picture picture = LoadPicture(path);
    std::vector<Rgb888> pixels;
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t rgba = PixelRgba(picture, x, y);
            pixels.push_back({static_cast<std::uint8_t>(rgba), static_cast<std::uint8_t>(rgba >> 8),
                              static_cast<std::uint8_t>(rgba >> 16)});
        }
    return pixels;
}

// The numbers between the "= {" after declaration and the "}" that ends them, as bytes.
inline std::vector<std::uint8_t> ArrayBytes(const std::string& text, const std::string& declaration)
{
    const std::size_t at = text.find(declaration);
    if (at == std::string::npos)
        throw std::runtime_error("no " + declaration + " in the text");
    const char* p = text.c_str() + text.find("= {", at) + 3;
    std::vector<std::uint8_t> bytes;
    for (;;) {
        while (*p == ' ' || *p == ',' || *p == '\n')
            ++p;
        if (*p == '}')
            return bytes;
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 0);
        if (end == p || value > 255)
            throw std::runtime_error("not a byte at " + std::string(p, 10));
        bytes.push_back(static_cast<std::uint8_t>(value));
        p = end;
    }
}
