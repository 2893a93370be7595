#include "packing/PagePacking.h"

#include "base/Exception.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::int32_t kRowsPerPage = 8;

// Byte k of bits is row k of an 8 x 8 block with column c in bit c; afterwards
// byte c holds column c with row k in bit k.
std::uint64_t Transpose(std::uint64_t bits)
{
    std::uint64_t t = (bits ^ (bits >> 7)) & 0x00AA00AA00AA00AAull;
    bits ^= t ^ (t << 7);
    t = (bits ^ (bits >> 14)) & 0x0000CCCC0000CCCCull;
    bits ^= t ^ (t << 14);
    t = (bits ^ (bits >> 28)) & 0x00000000F0F0F0F0ull;
    bits ^= t ^ (t << 28);
    return bits;
}

// A packed row has its leftmost pixel in bit 7, so after the transpose byte 7 is the
// leftmost column: stored most significant byte first, the columns come out in order.
void StoreColumns(std::uint64_t columns, std::uint8_t* out)
{
    if constexpr (std::endian::native == std::endian::little)
        columns = __builtin_bswap64(columns);
    std::memcpy(out, &columns, sizeof columns);
}

void PackPackedPage(const PictureBitmap::PackedRows& packed, std::int32_t page,
                    std::span<std::uint8_t> bytes)
{
    const std::size_t width = bytes.size();
    assert(packed.stride >= (width + 7) / 8);
    const std::uint8_t* rows[kRowsPerPage];
    for (std::int32_t k = 0; k < kRowsPerPage; ++k)
        rows[k] = packed.rows + static_cast<std::size_t>(page * kRowsPerPage + k) * packed.stride;

    // Black is a colour, not a bit value: either bit value, both or neither may be black.
    const std::uint64_t blackOnes = packed.colors[1] == kBlack ? ~std::uint64_t{0} : 0;
    const std::uint64_t blackZeros = packed.colors[0] == kBlack ? ~std::uint64_t{0} : 0;
    const auto columnsAt = [&](std::size_t i) {
        std::uint64_t bits = 0;
        for (std::int32_t k = 0; k < kRowsPerPage; ++k)
            bits |= std::uint64_t{rows[k][i]} << (8 * k);
        return Transpose((bits & blackOnes) | (~bits & blackZeros));
    };

    const std::size_t whole = width / 8;
    for (std::size_t i = 0; i < whole; ++i)
        StoreColumns(columnsAt(i), bytes.data() + 8 * i);
    if (const std::size_t rest = width % 8; rest != 0) {
        std::uint8_t last[8];
        StoreColumns(columnsAt(whole), last);
        std::memcpy(bytes.data() + 8 * whole, last, rest);
    }
}

} // namespace

void CheckMonochrome(const PictureBitmap& bitmap)
{
    if (!bitmap.IsMonochrome())
        throw NotMonochrome();
}

void CheckPicture(const PictureBitmap& bitmap)
{
    CheckMonochrome(bitmap);
    if (bitmap.Height() % kRowsPerPage != 0)
        throw HeightNotMultipleOf8();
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

void PackPage(const PictureBitmap& bitmap, std::int32_t page, std::span<std::uint8_t> bytes)
{
    assert(bytes.size() == static_cast<std::size_t>(bitmap.Width()));
    assert(page >= 0 && page < bitmap.Height() / kRowsPerPage);

    if (const PictureBitmap::PackedRows packed = bitmap.Packed(); packed.rows != nullptr) {
        PackPackedPage(packed, page, bytes);
        return;
    }
    for (std::size_t x = 0; x < bytes.size(); ++x)
        bytes[x] = PackPageByte(bitmap, page, static_cast<std::int32_t>(x));
}

void PackRow(const PictureBitmap& bitmap, std::int32_t y, std::span<std::uint8_t> bytes)
{
    const auto width = static_cast<std::size_t>(bitmap.Width());
    assert(bytes.size() == (width + 7) / 8);
    assert(y >= 0 && y < bitmap.Height());

    if (const PictureBitmap::PackedRows packed = bitmap.Packed(); packed.rows != nullptr) {
        assert(packed.stride >= bytes.size());
        const std::uint8_t* row = packed.rows + static_cast<std::size_t>(y) * packed.stride;
        const std::uint8_t blackOnes = packed.colors[1] == kBlack ? 0xFF : 0x00;
        const std::uint8_t blackZeros = packed.colors[0] == kBlack ? 0xFF : 0x00;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>((row[i] & blackOnes) | (~row[i] & blackZeros));
    } else {
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
        for (std::size_t x = 0; x < width; ++x)
            if (bitmap.PixelColor(static_cast<std::int32_t>(x), y) == kBlack)
                bytes[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    // What lies beyond the last pixel of a packed row is not the picture's.
    if (const std::size_t used = width % 8; used != 0)
        bytes.back() &= static_cast<std::uint8_t>(0xFF << (8 - used));
}
