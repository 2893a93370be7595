/*
 * Makes a PBM or PNG file in memory from a picture. One-bit pictures pass through BlackRows, which
 * gives a 1 bit to black for PBM and to the other colour for PNG. For PNG, pictures of more bits
 * pass through SampleRows, as grey samples if the palette is the grey ramp and as RGB otherwise.
 * libspng does the PNG encoding, and its errors are turned into an Exception.
 */
#include "output/PictureWriter.h"

#include "base/Exception.h"

#include <spng.h>

#include <cassert>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The picture's rows as packed bits, the leftmost pixel in bit 7, a 1 bit where the
// pixel's blackness is blackBit, the bits after a row's last pixel 0.
std::vector<std::uint8_t> BlackRows(const Picture& picture, bool blackBit)
{
    assert(picture.IsOneBit() && picture.palette.size() >= 2);
    const std::size_t rowBytes = (static_cast<std::size_t>(picture.width) + 7) / 8;
    const auto height = static_cast<std::size_t>(picture.height);
    // Alpha is masked off, and any colour other than pure black counts as not black.
    const auto black = [&](std::size_t value) { return (picture.palette[value] & 0xFFFFFF) == 0; };
    // What a stored 1 and a stored 0 turn into, spread over a whole byte so that eight pixels are
    // mapped at once. With 0 white, 1 black and blackBit true, bytes pass unchanged; with blackBit
    // false they are inverted, 0xA5 to 0x5A.
    const std::uint8_t ones = black(1) == blackBit ? 0xFF : 0x00;
    const std::uint8_t zeros = black(0) == blackBit ? 0xFF : 0x00;
    const unsigned used = static_cast<unsigned>(picture.width) % 8;
    // A width of 10 uses 2 bits of its last byte, so the mask is 0xC0; a multiple of 8 uses the
    // whole byte.
    const std::uint8_t lastMask = used == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - used));

    std::vector<std::uint8_t> rows(rowBytes * height);
    for (std::size_t y = 0; y < height; ++y) {
        // Input rows lie stride bytes apart, output rows follow each other without a gap.
        const std::uint8_t* in = picture.pixels.data() + y * picture.stride;
        std::uint8_t* out = rows.data() + y * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i] = static_cast<std::uint8_t>((in[i] & ones) | (~in[i] & zeros));
        // At a width of 0 there is no last byte to mask.
        if (rowBytes > 0)
            out[rowBytes - 1] &= lastMask;
    }
    return rows;
}

// A picture of 8 stored bits whose palette is the grey ramp, as a preview of grey levels is.
bool IsGrey(const Picture& picture)
{
    if (picture.storedBits != 8 || picture.palette.size() != 256)
        return false;
    for (std::uint32_t v = 0; v < 256; ++v)
        if (picture.palette[v] != Rgba(v, v, v))
            return false;
    return true;
}

// The rows as 8-bit grey samples, or as RGB, alpha left out.
std::vector<std::uint8_t> SampleRows(const Picture& picture, bool grey)
{
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(picture.width) *
                 static_cast<std::size_t>(picture.height) * (grey ? 1 : 3));
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t rgba = PixelRgba(picture, x, y);
            // Pushes the lowest byte first, so 0x112233 gives 0x33, 0x22, 0x11, the red, green and
            // blue of a PNG sample. A grey pixel has three equal bytes and needs only the first.
            for (int shift = 0; shift < (grey ? 8 : 24); shift += 8)
                rows.push_back(static_cast<std::uint8_t>(rgba >> shift));
        }
    return rows;
}

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// The buffer from spng_get_png_buffer belongs to the caller and was allocated with malloc, so it
// needs free and not delete.
struct BufferFree {
    void operator()(void* buffer) const { std::free(buffer); }
};

[[noreturn]] void FailPng(int error)
{
    throw Exception(std::string("cannot make the PNG file: ") + spng_strerror(error));
}

} // namespace

// The raster starts right after the header's single newline. A 10 by 4 picture has 8 bytes of it,
// 2 a row. Only one-bit pictures are accepted, as BlackRows asserts.
std::vector<std::uint8_t> WritePbmFile(const Picture& picture)
{
    const std::string header =
        "P4\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
    const std::vector<std::uint8_t> rows = BlackRows(picture, true);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

std::vector<std::uint8_t> WritePngFile(const Picture& picture)
{
    // Zeroing leaves the compression, filter and interlace fields at 0, which means no
    // interlacing.
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(picture.width);
    header.height = static_cast<std::uint32_t>(picture.height);
    // Bit depth, colour type and the choice of rows below rest on the same two tests and must
    // change together, or the data would not match the header.
    header.bit_depth = picture.IsOneBit() ? 1 : 8;
    header.color_type = picture.IsOneBit() || IsGrey(picture) ? SPNG_COLOR_TYPE_GRAYSCALE
                                                              : SPNG_COLOR_TYPE_TRUECOLOR;
    // A grey sample of 0 is black.
    std::vector<std::uint8_t> rows =
        picture.IsOneBit() ? BlackRows(picture, false) : SampleRows(picture, IsGrey(picture));
    const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context)
        throw Exception("cannot make the PNG file: out of memory");
    // Has to come before encoding, or there would be no buffer to fetch at the end.
    if (int error = spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1); error != 0)
        FailPng(error);
    if (int error = spng_set_ihdr(context.get(), &header); error != 0)
        FailPng(error);
    // SPNG_FMT_PNG takes the rows in the very layout the header declares, so their size must fit
    // it. Finalizing writes the closing chunk.
    if (int error = spng_encode_image(context.get(), rows.data(), rows.size(), SPNG_FMT_PNG,
                                      SPNG_ENCODE_FINALIZE);
        error != 0)
        FailPng(error);
    std::size_t size = 0;
    int error = 0;
    const std::unique_ptr<void, BufferFree> buffer(
        spng_get_png_buffer(context.get(), &size, &error));
    if (!buffer)
        FailPng(error);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return std::vector<std::uint8_t>(bytes, bytes + size);
}
