#include "encoding/PagePacking.h"

#include "platform/Exception.h"

#include <cassert>

namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::int32_t kRowsPerPage = 8;

} // namespace

void CheckPicture(const PictureBitmap& bitmap)
{
    if (!bitmap.IsMonochrome())
        throw Exception("Only monochrome images can be processed");
    if (bitmap.Height() % kRowsPerPage != 0)
        throw Exception("Image height must be a multiple of 8");
}

std::uint8_t PackPageByte(const PictureBitmap& bitmap, std::int32_t page, std::int32_t x)
{
    assert(x >= 0 && x < bitmap.Width());
    assert(page >= 0 && page < bitmap.Height() / kRowsPerPage);

    const std::int32_t top = page * kRowsPerPage;
    unsigned value = 0;
    for (std::int32_t row = top + kRowsPerPage - 1; row >= top; --row)
        value = (value << 1) | (bitmap.PixelColor(x, row) == kBlack ? 1u : 0u);
    return static_cast<std::uint8_t>(value);
}
