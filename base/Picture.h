#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

// What kind of file a picture came from: the window shows every kind, but only a
// bitmap (BMP, PNG, JPEG, PBM/PGM/PPM) offers a bitmap form to convert.
enum class PictureKind { Bitmap, Icon, Metafile };

struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const PictureSize&) const = default;
};

// A decoded picture, as every reader hands it out. Plain data: no Qt, no file.
struct Picture {
    PictureKind kind = PictureKind::Bitmap;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // How the pixels are held, rows top first, stride bytes each:
    //   1: packed bits, the leftmost pixel in bit 7 of its byte, unused bits 0;
    //      palette holds the colours of bit values 0 and 1;
    //   8: one palette index a byte;
    //  32: R, G, B, A bytes a pixel, alpha 255 opaque.
    // 0 for a metafile, which holds drawing records rather than pixels.
    int storedBits = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> pixels;
    // RGBA colours, red in the lowest byte and alpha in the highest (see Rgba).
    std::vector<std::uint32_t> palette;
    // Bits per pixel as the file stores them (1, 2, 4, 8, 16, 24, 32, 48, 64), for
    // what the window reports of the picture's pixel format.
    int fileBits = 0;
    // The file gives each pixel as an index into a colour table (a GIF, a PNG of colour
    // type 3): the converter takes it as one-bit when every colour its pixels use is pure
    // black or pure white, whatever the table's length and order. The window does not.
    bool indexed = false;

    // One bit per pixel: the only pictures the window takes, and what the converter takes
    // as they are besides the indexed ones of black and white.
    bool IsOneBit() const { return kind == PictureKind::Bitmap && storedBits == 1; }
};

// The bytes of a row of width pixels held at storedBits.
inline std::size_t StrideFor(int storedBits, std::int32_t width)
{
    const auto pixels = static_cast<std::size_t>(width);
    return storedBits == 1 ? (pixels + 7) / 8 : storedBits == 8 ? pixels : pixels * 4;
}

// A picture as it is, its pixels left out: the form a sink starts from.
inline Picture FormOf(const Picture& picture)
{
    Picture form;
    form.kind = picture.kind;
    form.width = picture.width;
    form.height = picture.height;
    form.storedBits = picture.storedBits;
    form.stride = picture.stride;
    form.palette = picture.palette;
    form.fileBits = picture.fileBits;
    form.indexed = picture.indexed;
    return form;
}

// The form of a picture of the same kind, depth and colours as like, of another size.
inline Picture FormLike(const Picture& like, std::int32_t width, std::int32_t height)
{
    Picture form = FormOf(like);
    form.width = width;
    form.height = height;
    form.stride = StrideFor(like.storedBits, width);
    return form;
}

constexpr std::uint32_t Rgba(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                             std::uint32_t alpha = 255)
{
    return red | green << 8 | blue << 16 | alpha << 24;
}

// The RGBA colour of pixel (x, y), red in the lowest byte.
inline std::uint32_t PixelRgba(const Picture& picture, std::int32_t x, std::int32_t y)
{
    assert(x >= 0 && x < picture.width && y >= 0 && y < picture.height);
    const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride;
    const auto column = static_cast<std::size_t>(x);
    switch (picture.storedBits) {
    case 1:
        return picture.palette[(row[column >> 3] >> (7 - (column & 7))) & 1];
    case 8:
        return picture.palette[row[column]];
    default: {
        const std::uint8_t* p = row + column * 4;
        return Rgba(p[0], p[1], p[2], p[3]);
    }
    }
}
