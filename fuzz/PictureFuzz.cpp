#include "picture/PngReader.h"
#include "platform/BmpReader.h"
#include "platform/Exception.h"
#include "platform/IconReader.h"
#include "platform/MetafileReader.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Reads every pixel and mask bit of a small picture, and the corners of a large one,
// so that rows shorter than the picture's size show up as an overrun.
void ReadPixels(const Dib& dib)
{
    constexpr std::int64_t kWholePictureLimit = 1 << 16;
    volatile std::uint32_t sink = 0;
    auto read = [&](std::int32_t x, std::int32_t y) {
        sink = sink + DibPixel(dib, x, y);
        if (!dib.mask.empty())
            sink = sink + dib.mask.at(std::size_t(y) * dib.maskStride + std::size_t(x) / 8);
    };
    if (std::int64_t{dib.width} * dib.height <= kWholePictureLimit) {
        for (std::int32_t y = 0; y < dib.height; ++y)
            for (std::int32_t x = 0; x < dib.width; ++x)
                read(x, y);
    } else {
        read(0, 0);
        read(dib.width - 1, dib.height - 1);
    }
}

void ReadPixels(const Picture& picture)
{
    constexpr std::int64_t kWholePictureLimit = 1 << 16;
    volatile std::uint32_t sink = 0;
    if (std::int64_t{picture.width} * picture.height <= kWholePictureLimit) {
        for (std::int32_t y = 0; y < picture.height; ++y)
            for (std::int32_t x = 0; x < picture.width; ++x)
                sink = sink + PixelRgba(picture, x, y);
    } else {
        sink = sink + PixelRgba(picture, 0, 0);
        sink = sink + PixelRgba(picture, picture.width - 1, picture.height - 1);
    }
}

} // namespace

// The same bytes as a bitmap, an icon, a metafile and a PNG file: each reader must refuse them
// with an Exception or read them, never overrun, hang or exhaust memory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        ReadPixels(ReadBmpFile(bytes, "fuzz.bmp"));
    } catch (const Exception&) {
    }
    try {
        const IconImage icon = ReadIconFile(bytes, "fuzz.ico");
        if (icon.png.empty())
            ReadPixels(icon.dib);
    } catch (const Exception&) {
    }
    try {
        ReadMetafile(bytes, "fuzz.emf");
    } catch (const Exception&) {
    }
    try {
        ReadPixels(ReadPngFile(bytes, "fuzz.png"));
    } catch (const Exception&) {
    }
    return 0;
}
