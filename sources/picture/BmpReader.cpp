/*
 * Decodes BMP files, and the bitmaps inside icons that lack a file header, into pictures in memory
 * or rows for a sink; it can also read just the header. ReadLayout comes first on each path: it
 * checks headers, palette and the extent of uncompressed pixels against the file's size, and the
 * later steps rely on that and only assert their offsets. Uncompressed rows go through ConvertRow
 * one by one, while run-length data is walked by ReadRunLength once to check it and again to draw
 * it. Context carries the bytes and words the refusals.
 */
#include "sources/picture/BmpReader.h"

#include "sources/picture/LittleEndian.h"
#include "sources/picture/PictureFile.h"
#include "sources/picture/SampleScale.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

// Compression values of the info header.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
// The pixel's channels lie where the masks say; kAlphaBitFields is the same with a fourth mask,
// for alpha.
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kJpeg = 4;
constexpr std::uint32_t kPng = 5;
constexpr std::uint32_t kAlphaBitFields = 6;

// The signature takes its first two bytes, and the offset of the pixels is at byte 10.
constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12; // OS/2 1.x: 16-bit sizes, RGB triples
constexpr std::uint32_t kInfoHeaderSize = 40;

// The values index the masks and the channel readers, and are also the byte offsets of the
// channels within a stored 32-bit pixel.
enum Channel { kRed, kGreen, kBlue, kAlpha };

// The bytes being read, with the name and kind of file that messages give.
class Context {
public:
    // bytes may be the first part of a file of fileSize bytes: the checks measure
    // against the whole file, and only what bytes holds is read.
    Context(std::span<const std::uint8_t> bytes, std::uint64_t fileSize, std::string_view name,
            std::string_view kind)
        : bytes_(bytes), size_(fileSize), name_(name), kind_(kind)
    {
    }

    // The whole file's size, which can be larger than the bytes at hand.
    std::uint64_t Size() const { return size_; }
    const std::uint8_t* At(std::uint64_t offset) const
    {
        // The asserts here and in U16 and U32 are no input checks: a caller compares its offset
        // with the file's size first and refuses the file itself.
        assert(offset <= bytes_.size());
        return bytes_.data() + offset;
    }
    std::uint16_t U16(std::uint64_t offset) const
    {
        assert(offset + 2 <= bytes_.size());
        return LittleEndian16(bytes_, offset);
    }
    std::uint32_t U32(std::uint64_t offset) const
    {
        assert(offset + 4 <= bytes_.size());
        return LittleEndian32(bytes_, offset);
    }
    std::int32_t I32(std::uint64_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

    // For data that breaks the format. Unsupported is for data that may be well formed but is not
    // decoded here, and it adds advice on a next step. Neither returns, so callers need no return
    // or break after them.
    [[noreturn]] void Damaged(const std::string& what) const { Fail("damaged ", what); }
    [[noreturn]] void Unsupported(const std::string& what) const
    {
        Fail("unsupported ", what, kResaveStep);
    }
    [[noreturn]] void TooLarge() const { RefusePicture(name_, kTooLargeText); }
    std::vector<std::uint8_t> Allocate(std::int32_t width, std::int32_t height,
                                       std::size_t bytes) const
    {
        return AllocatePixels(name_, width, height, bytes);
    }

private:
    // Builds texts such as "damaged BMP file: height is 0".
    [[noreturn]] void Fail(std::string_view adjective, const std::string& what,
                           std::optional<NextStep> step = std::nullopt) const
    {
        RefusePicture(name_, std::string(adjective) + std::string(kind_) + ": " + what,
                      std::move(step));
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t size_;
    // Both are views, so the texts they point to must outlive the context.
    std::string_view name_;
    std::string_view kind_;
};

// The header in one shape whatever its size in the file. After ReadInfoHeader, rows is the
// positive number of colour rows, and the sign of the stored height is kept in topDown.
struct InfoHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t rows = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 4> masks{};
    std::uint64_t paletteEntrySize = 4;
    // The first byte after the header and the masks that may follow it.
    std::uint64_t end = 0;
};

std::string BitsPerPixel(int bits)
{
    return std::to_string(bits) + (bits == 1 ? " bit per pixel" : " bits per pixel");
}

// From 40 bytes up, the headers begin with the same fields, so one set of offsets serves them; the
// 12-byte one is read on its own.
bool IsKnownHeaderSize(std::uint32_t size)
{
    constexpr std::uint32_t kSizes[] = {kCoreHeaderSize, kInfoHeaderSize, 52, 56, 108, 124};
    return std::find(std::begin(kSizes), std::end(kSizes), size) != std::end(kSizes);
}

// OS/2 2.x headers (16 to 64 bytes) give compression values their own meaning.
[[noreturn]] void RefuseOs2Header(const Context& context, std::uint64_t start, std::uint32_t size)
{
    // The depth and compression fields end at byte 20, so a 16-byte header lacks the second.
    // Values 3 and 4 would mean bit fields and JPEG in a Windows header, which is why these
    // headers never reach CheckCompression.
    if (size >= 20 && start + 20 <= context.Size()) {
        const std::uint16_t bitCount = context.U16(start + 14);
        const std::uint32_t compression = context.U32(start + 16);
        if (compression == 3 && bitCount == 1)
            context.Unsupported("OS/2 Huffman compression");
        if (compression == 4 && bitCount == 24)
            context.Unsupported("OS/2 RLE24 compression");
    }
    context.Unsupported("OS/2 2.x info header");
}

// Compression is judged first, since each kind but plain RGB fixes the depths it allows. The depth
// tests at the end therefore matter for plain RGB: 2 bits is reported as unsupported, 3 bits as
// damaged.
void CheckCompression(const Context& context, const InfoHeader& header)
{
    const int bits = header.bitCount;
    switch (header.compression) {
    case kRgb:
        break;
    case kRle8:
        if (bits != 8)
            context.Damaged("RLE8 compression with " + BitsPerPixel(bits));
        break;
    case kRle4:
        if (bits != 4)
            context.Damaged("RLE4 compression with " + BitsPerPixel(bits));
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (bits != 16 && bits != 32)
            context.Damaged("bit fields with " + BitsPerPixel(bits));
        break;
    case kJpeg:
        context.Unsupported("JPEG compression");
    case kPng:
        context.Unsupported("PNG compression");
    default:
        context.Damaged("unknown compression " + std::to_string(header.compression));
    }
    if (bits == 2 || bits == 64)
        context.Unsupported(BitsPerPixel(bits));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        context.Damaged("invalid bit count " + std::to_string(bits));
}

// Needs header.end and a checked bit count. Plain RGB gets fixed masks, five bits per channel at
// 16 bits and eight at 32, whatever a longer header held in those fields.
void ReadMasks(const Context& context, InfoHeader& header)
{
    if (header.compression != kBitFields && header.compression != kAlphaBitFields) {
        if (header.bitCount == 16)
            header.masks = {0x7C00, 0x03E0, 0x001F, 0};
        else if (header.bitCount == 32)
            header.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
        return;
    }
    if (header.size == kInfoHeaderSize) {
        // The masks follow a 40-byte header.
        const int count = header.compression == kAlphaBitFields ? 4 : 3;
        // Longer headers hold the masks inside themselves, already read; these lie past the part
        // of the file checked so far.
        if (header.end + 4 * count > context.Size())
            context.Damaged("file ends inside the bit field masks");
        for (int i = 0; i < count; ++i)
            header.masks[i] = context.U32(header.end + 4 * i);
        // Palette and pixel positions are measured from here: in a BMP file with three masks, end
        // moves from 54 to 66.
        header.end += 4 * count;
    }
    // A 32-bit value may not be shifted by 32, so the full-width case is written out. For 16 bits
    // this is 0xFFFF.
    const std::uint32_t pixelBits =
        header.bitCount == 32 ? 0xFFFFFFFF : (std::uint32_t{1} << header.bitCount) - 1;
    std::uint32_t seen = 0;
    for (int channel = kRed; channel <= kAlpha; ++channel) {
        const std::uint32_t mask = header.masks[channel];
        if (mask == 0) {
            // Alpha is optional; a picture without one of the colours is refused.
            if (channel == kAlpha)
                continue;
            context.Damaged("a bit field mask is zero");
        }
        if ((mask & ~pixelBits) != 0)
            context.Damaged("a bit field mask is wider than the pixel");
        if ((mask & seen) != 0)
            context.Damaged("bit field masks overlap");
        // With the low zeros shifted out, an unbroken mask is one less than a power of two. 0x07E0
        // gives 0x3F, and 0x3F & 0x40 is 0; 0x0A gives 5, and 5 & 6 is 4, a gap. ChannelReader
        // relies on this, as it extracts a channel with a single shift.
        const std::uint32_t low = mask >> std::countr_zero(mask);
        if ((low & (low + 1)) != 0)
            context.Unsupported("bit field mask with gaps");
        seen |= mask;
    }
}

// The size field is checked and read before the rest, because it decides which fields exist. Every
// later read stays within the header size checked here.
InfoHeader ReadInfoHeader(const Context& context, std::uint64_t start, bool icon)
{
    if (start + 4 > context.Size())
        context.Damaged("file ends inside the info header");
    InfoHeader header;
    header.size = context.U32(start);
    if (header.size == 16 || header.size == 64)
        RefuseOs2Header(context, start, header.size);
    if (!IsKnownHeaderSize(header.size))
        context.Damaged("unknown info header size " + std::to_string(header.size));
    if (start + header.size > context.Size())
        context.Damaged("file ends inside the info header");

    // Kept in 64 bits, so that both the unsigned 16-bit and the signed 32-bit sizes fit and
    // messages show the stored number.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    // This header has no compression or colour count, so those keep their defaults: plain RGB and
    // 0. Its unsigned height cannot ask for top-down rows.
    if (header.size == kCoreHeaderSize) {
        width = context.U16(start + 4);
        height = context.U16(start + 6);
        planes = context.U16(start + 8);
        header.bitCount = context.U16(start + 10);
        header.paletteEntrySize = 3;
    } else {
        width = context.I32(start + 4);
        height = context.I32(start + 8);
        planes = context.U16(start + 12);
        header.bitCount = context.U16(start + 14);
        header.compression = context.U32(start + 16);
        header.colorsUsed = context.U32(start + 32);
        // The colour masks stand at bytes 40, 44 and 48, and alpha at 52, so a 52-byte header ends
        // just before the alpha mask.
        if (header.size >= 52)
            for (int channel = kRed; channel <= kBlue; ++channel)
                header.masks[channel] = context.U32(start + 40 + 4 * channel);
        if (header.size >= 56)
            header.masks[kAlpha] = context.U32(start + 52);
    }
    header.end = start + header.size;

    if (planes != 1)
        context.Damaged("number of planes is " + std::to_string(planes) + ", not 1");
    CheckCompression(context, header);
    if (width <= 0)
        context.Damaged("width " + std::to_string(width) + " is not positive");
    if (height == std::numeric_limits<std::int32_t>::min())
        context.Damaged("height -2147483648 is out of range");
    if (height == 0)
        context.Damaged("height is 0");
    // A negative height means the first row in the file is the top one; otherwise the bottom row
    // comes first.
    header.topDown = height < 0;
    height = std::abs(height);
    if (icon) {
        if (header.topDown)
            context.Damaged("top-down icon image");
        if (header.compression == kRle4 || header.compression == kRle8)
            context.Unsupported("RLE compressed icon image");
        // The height counts the colour rows and the AND mask rows.
        if (height < 2)
            context.Damaged("icon image height " + std::to_string(height) + " is below 2");
        // A stored height of 64 is an icon of 32 rows. This comes before the size limit, which
        // then applies to the rows that are drawn.
        height /= 2;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        context.TooLarge();
    if (header.topDown && header.compression != kRgb && header.compression != kBitFields &&
        header.compression != kAlphaBitFields)
        context.Damaged("top-down RLE picture");
    header.width = static_cast<std::int32_t>(width);
    header.rows = static_cast<std::int32_t>(height);
    // Last, because it moves header.end and shifts by the bit count, which CheckCompression has by
    // now limited.
    ReadMasks(context, header);
    return header;
}

// Rows of a DIB are padded to 4 bytes.
std::uint64_t RowBytes(std::int32_t width, int bitCount)
{
    // Five pixels of 24 bits are 120 bits: (120 + 31) / 32 is 4 words, so 16 bytes, one of them
    // padding.
    return (std::uint64_t(width) * std::uint64_t(bitCount) + 31) / 32 * 4;
}

bool IsRunLength(const InfoHeader& header)
{
    return header.compression == kRle4 || header.compression == kRle8;
}

// Where the parts of a DIB lie, every one checked against the file's size.
struct Layout {
    InfoHeader header;
    // The entries that can be read, which may be fewer than the header declares.
    std::uint64_t paletteEntries = 0;
    std::uint64_t pixelStart = 0;
};

// In a BMP file the pixel offset limits the palette; an icon's pixels follow it.
Layout ReadLayout(const Context& context, std::uint64_t infoStart,
                  std::optional<std::uint64_t> pixelOffset)
{
    // No pixel offset means an icon's bitmap, which has no file header to give one.
    const bool icon = !pixelOffset;
    Layout layout;
    layout.header = ReadInfoHeader(context, infoStart, icon);
    const InfoHeader& header = layout.header;
    if (pixelOffset) {
        if (*pixelOffset > context.Size())
            context.Damaged("pixel data offset " + std::to_string(*pixelOffset) +
                            " is past the end of the file");
        // Also keeps the subtraction of header.end below from wrapping around.
        if (*pixelOffset < header.end)
            context.Damaged("pixel data offset " + std::to_string(*pixelOffset) +
                            " lies inside the headers");
    }
    if (header.bitCount > 8) {
        // An icon's optional palette of a deep image still lies before its pixels.
        layout.pixelStart = pixelOffset.value_or(header.end + std::uint64_t(header.colorsUsed) * 4);
        if (layout.pixelStart > context.Size())
            context.Damaged("file ends inside the palette");
    } else {
        const std::uint64_t capacity = std::uint64_t{1} << header.bitCount;
        // A count of 0 stands for a full palette, 16 colours at 4 bits, and the 12-byte header has
        // no count at all.
        const std::uint64_t declared =
            header.colorsUsed == 0 || header.size == kCoreHeaderSize ? capacity : header.colorsUsed;
        if (declared > capacity)
            context.Damaged("palette larger than the bit count allows");
        layout.paletteEntries = declared;
        // With the header ending at 54, pixels at 118 and 4-byte entries, only (118 - 54) / 4 = 16
        // entries fit, even if 256 are declared. Such a file is still read, and the colours it
        // lacks stay black.
        if (pixelOffset)
            layout.paletteEntries =
                std::min(declared, (*pixelOffset - header.end) / header.paletteEntrySize);
        else if (header.end + declared * header.paletteEntrySize > context.Size())
            context.Damaged("file ends inside the palette");
        // Without either colour, nothing tells the picture's black from its white.
        if (header.bitCount == 1 && layout.paletteEntries == 0)
            context.Damaged("one-bit picture without a palette");
        layout.pixelStart = pixelOffset.value_or(header.end + declared * header.paletteEntrySize);
    }

    // The length of run-length data is unknown until it is walked, so ReadRunLength checks it as
    // it goes.
    if (!IsRunLength(header)) {
        const std::uint64_t colourBytes =
            RowBytes(header.width, header.bitCount) * std::uint64_t(header.rows);
        if (layout.pixelStart + colourBytes > context.Size())
            context.Damaged("pixel data runs past the end of the file");
        // The mask follows the colour rows, with one bit per pixel and its own padding to 4 bytes.
        // ReadMask depends on this check.
        if (icon && layout.pixelStart + colourBytes +
                            RowBytes(header.width, 1) * std::uint64_t(header.rows) >
                        context.Size())
            context.Damaged("AND mask runs past the end of the image");
    }
    return layout;
}

std::vector<std::uint32_t> ReadPalette(const Context& context, const Layout& layout)
{
    const InfoHeader& header = layout.header;
    // Pixels of 4 and 8 bits are stored as bytes, so 256 entries give every index a colour,
    // including those the file left out.
    std::vector<std::uint32_t> palette(header.bitCount == 1 ? 2 : 256, Rgba(0, 0, 0));
    for (std::uint64_t i = 0; i < layout.paletteEntries; ++i) {
        const std::uint8_t* entry = context.At(header.end + i * header.paletteEntrySize);
        // The file stores blue, green, red; a fourth byte, where there is one, is ignored.
        palette[i] = Rgba(entry[2], entry[1], entry[0]);
    }
    return palette;
}

// Turns one channel of a bit-field pixel into 8 bits.
class ChannelReader {
public:
    // The mask must be a nonzero, unbroken run of bits, or the shift and width do not describe it.
    explicit ChannelReader(std::uint32_t mask)
        : mask_(mask), shift_(std::countr_zero(mask)), width_(std::popcount(mask))
    {
        // Narrow channels are scaled up through a table built once: 5 bits have top 31 and fill 32
        // entries. At most 7 bits come here, hence the 128 entries.
        if (width_ < 8) {
            const std::uint32_t top = (std::uint32_t{1} << width_) - 1;
            for (std::uint32_t value = 0; value <= top; ++value)
                scale_[value] = ScaleSample(value, top);
        }
    }

    std::uint8_t operator()(std::uint32_t pixel) const
    {
        const std::uint32_t value = (pixel & mask_) >> shift_;
        // Wider channels lose their low bits: a 10-bit 1023 is shifted by 2 and gives 255.
        return width_ < 8 ? scale_[value] : static_cast<std::uint8_t>(value >> (width_ - 8));
    }

private:
    std::uint32_t mask_;
    int shift_;
    int width_;
    std::array<std::uint8_t, 128> scale_{};
};

// One row of an uncompressed DIB in the picture's stored form. channels: the bit
// field readers of a 16 or 32-bit picture.
void ConvertRow(const InfoHeader& header, const ChannelReader* channels, const std::uint8_t* source,
                std::uint8_t* target, std::size_t stride)
{
    const auto width = static_cast<std::size_t>(header.width);
    switch (header.bitCount) {
    case 1:
        // The bits past the last pixel are the row's padding: they must read as 0.
        std::memcpy(target, source, stride);
        // Width 10 uses two bits of the last byte, so the shift is 6 and the mask 0xC0. For a
        // multiple of 8 the outer remainder makes the shift 0 and keeps the whole byte.
        target[stride - 1] &= static_cast<std::uint8_t>(0xFF << ((8 - width % 8) % 8));
        break;
    case 4:
        // The left pixel of each pair is in the high four bits. Each index gets a byte of its own.
        for (std::size_t x = 0; x < width; ++x)
            target[x] = (x & 1) ? source[x / 2] & 0xF : source[x / 2] >> 4;
        break;
    case 8:
        std::memcpy(target, source, width);
        break;
    case 24:
        for (std::size_t x = 0; x < width; ++x, source += 3, target += 4) {
            target[kRed] = source[2];
            target[kGreen] = source[1];
            target[kBlue] = source[0];
            target[kAlpha] = 0xFF;
        }
        break;
    default: {
        const int bytes = header.bitCount / 8;
        for (std::size_t x = 0; x < width; ++x, source += bytes, target += 4) {
            // The pixel is put together from little-endian bytes, since the masks refer to its
            // value as one number.
            std::uint32_t pixel = source[0] | std::uint32_t{source[1]} << 8;
            if (bytes == 4)
                pixel |= std::uint32_t{source[2]} << 16 | std::uint32_t{source[3]} << 24;
            for (int channel = kRed; channel <= kBlue; ++channel)
                target[channel] = channels[channel](pixel);
            // Pixels come out opaque even when the file has an alpha mask or a used fourth byte;
            // for icons, ReadIconDib applies transparency afterwards.
            target[kAlpha] = 0xFF;
        }
    }
    }
}

// Made once per picture, for every depth. Where no masks apply they can be 0, which ChannelReader
// cannot take, so 1 stands in and the reader goes unused.
struct Channels {
    explicit Channels(const InfoHeader& header)
        : readers{ChannelReader(header.masks[kRed] ? header.masks[kRed] : 1),
                  ChannelReader(header.masks[kGreen] ? header.masks[kGreen] : 1),
                  ChannelReader(header.masks[kBlue] ? header.masks[kBlue] : 1)}
    {
    }
    ChannelReader readers[3];
};

void ReadUncompressed(const Context& context, const InfoHeader& header, std::uint64_t start,
                      Picture& picture)
{
    const std::uint64_t rowBytes = RowBytes(header.width, header.bitCount);
    const Channels channels(header);
    for (std::int32_t fileRow = 0; fileRow < header.rows; ++fileRow) {
        // In a bottom-up picture of 10 rows, file row 0 lands in row 9.
        const std::int32_t y = header.topDown ? fileRow : header.rows - 1 - fileRow;
        ConvertRow(header, channels.readers, context.At(start + std::uint64_t(fileRow) * rowBytes),
                   picture.pixels.data() + std::size_t(y) * picture.stride, picture.stride);
    }
}

// RLE4 and RLE8: pairs of (count, value) runs and escapes for end of line, end of
// picture, a jump and literal pixels. Rows run bottom-up; pixels it skips keep index 0.
// Without a picture it only checks the data, so that a damaged file is refused before
// the memory for its pixels is taken.
void ReadRunLength(const Context& context, const InfoHeader& header, std::uint64_t start,
                   Picture* picture)
{
    const bool four = header.compression == kRle4;
    const std::int64_t width = header.width;
    const std::int64_t rows = header.rows;
    std::int64_t x = 0;
    std::int64_t y = 0; // counted from the bottom row
    std::uint8_t* row = nullptr;
    auto checkRun = [&](std::int64_t count) {
        // y may equal rows here, after the end of the last line; that is allowed until pixels are
        // to be drawn there.
        if (y >= rows || x + count > width)
            context.Damaged("RLE run goes past the edge of the picture");
        // Without a picture row stays null, and the drawing below is skipped while the position
        // still moves, so both passes make the same checks.
        if (picture)
            row = picture->pixels.data() + std::size_t(rows - 1 - y) * picture->stride;
    };

    std::uint64_t at = start;
    for (;;) {
        // The end marker is required, even when all rows are filled. Each round moves at least two
        // bytes on, so this check also ends the loop.
        if (at + 2 > context.Size())
            context.Damaged("RLE data ends before its end-of-picture marker");
        const std::uint8_t count = *context.At(at);
        const std::uint8_t value = *context.At(at + 1);
        at += 2;
        if (count > 0) {
            checkRun(count);
            if (row) {
                const std::uint8_t high = four ? value >> 4 : value;
                const std::uint8_t low = four ? value & 0xF : value;
                // In RLE4 the two halves of the value alternate: count 5 with value 0x12 draws 1,
                // 2, 1, 2, 1. In RLE8 both are the same index.
                for (int i = 0; i < count; ++i)
                    row[x + i] = (i & 1) ? low : high;
            }
            x += count;
        } else if (value == 0) {
            if (y >= rows)
                context.Damaged("RLE end of line below the last row");
            x = 0;
            ++y;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (at + 2 > context.Size())
                context.Damaged("RLE data ends inside a jump");
            // Two unsigned bytes move right and up from the current position, never back. Landing
            // just past the last column or row is accepted, as nothing is drawn by it.
            x += *context.At(at);
            y += *context.At(at + 1);
            at += 2;
            if (x > width || y > rows)
                context.Damaged("RLE jump goes past the edge of the picture");
        } else {
            // Values from 3 up are a number of pixels, not bytes. Five pixels take 3 bytes in
            // RLE4, padded to 4, and 5 in RLE8, padded to 6; the padding must be skipped or the
            // next pair is read from the wrong byte.
            const std::uint64_t bytes = four ? (value + 1) / 2 : value;
            const std::uint64_t padded = (bytes + 1) / 2 * 2;
            if (at + padded > context.Size())
                context.Damaged("RLE data ends inside a literal run");
            checkRun(value);
            if (row) {
                const std::uint8_t* literal = context.At(at);
                for (int i = 0; i < value; ++i)
                    row[x + i] =
                        four ? ((i & 1) ? literal[i / 2] & 0xF : literal[i / 2] >> 4) : literal[i];
            }
            x += value;
            at += padded;
        }
    }
}

// The picture's size, stored form and palette, without its pixels.
Picture FormOf(const Context& context, const Layout& layout)
{
    const InfoHeader& header = layout.header;
    Picture picture;
    picture.width = header.width;
    picture.height = header.rows;
    picture.fileBits = header.bitCount;
    // One bit stays packed, 4 and 8 bits become a byte of palette index, and deeper pixels become
    // four bytes. The stride has no padding to 4 bytes, unlike the file's rows: 10 one-bit pixels
    // take 2 bytes.
    picture.storedBits = header.bitCount == 1 ? 1 : header.bitCount <= 8 ? 8 : 32;
    picture.stride = (std::size_t(header.width) * std::size_t(picture.storedBits) + 7) / 8;
    if (header.bitCount <= 8)
        picture.palette = ReadPalette(context, layout);
    return picture;
}

Picture ReadBitmap(const Context& context, const Layout& layout)
{
    const InfoHeader& header = layout.header;
    Picture picture = FormOf(context, layout);
    // This pass throws on bad runs, so the second one draws data already known to fit.
    if (IsRunLength(header))
        ReadRunLength(context, header, layout.pixelStart, nullptr);
    picture.pixels =
        context.Allocate(picture.width, picture.height, picture.stride * std::size_t(header.rows));
    if (IsRunLength(header))
        ReadRunLength(context, header, layout.pixelStart, &picture);
    else
        ReadUncompressed(context, header, layout.pixelStart, picture);
    return picture;
}

PictureHeader HeaderOf(const InfoHeader& header)
{
    PictureHeader result;
    result.width = header.width;
    result.height = header.rows;
    result.fileBits = header.bitCount;
    result.oneBit = header.bitCount == 1;
    return result;
}

// An icon's AND mask, 1 = transparent, rows top first; a 32-bit icon image keeps its
// transparency in the fourth byte of each pixel too, and its AND mask is often left
// empty: a pixel of alpha 0 counts as masked, unless no pixel has any alpha at all (an
// image that does not use the fourth byte).
std::vector<bool> ReadMask(const Context& context, const Layout& layout)
{
    // Icons are never top-down here, as ReadInfoHeader refuses that, so both loops turn the rows
    // over without asking.
    const InfoHeader& header = layout.header;
    const auto width = std::size_t(header.width);
    const std::uint64_t colourRowBytes = RowBytes(header.width, header.bitCount);
    const std::uint64_t maskStart = layout.pixelStart + colourRowBytes * std::uint64_t(header.rows);
    const std::uint64_t maskRowBytes = RowBytes(header.width, 1);
    std::vector<bool> mask(width * std::size_t(header.rows));
    for (std::int32_t fileRow = 0; fileRow < header.rows; ++fileRow) {
        const std::uint8_t* bits = context.At(maskStart + std::uint64_t(fileRow) * maskRowBytes);
        const std::size_t y = std::size_t(header.rows - 1 - fileRow);
        // The leftmost pixel is in the highest bit.
        for (std::size_t x = 0; x < width; ++x)
            mask[y * width + x] = (bits[x >> 3] >> (7 - (x & 7))) & 1;
    }
    // Only a plain 32-bit image has its fourth byte read as alpha; with bit fields the masks
    // decide what that byte holds.
    if (header.bitCount != 32 || header.compression != kRgb)
        return mask;
    const std::uint8_t* pixels = context.At(layout.pixelStart);
    const std::uint64_t end = colourRowBytes * std::uint64_t(header.rows);
    bool anyAlpha = false;
    // Starts at the first pixel's fourth byte and stops at the first one that is not 0.
    for (std::uint64_t at = 3; at < end && !anyAlpha; at += 4)
        anyAlpha = pixels[at] != 0;
    if (!anyAlpha)
        return mask;
    // Alpha only adds masked pixels: one masked by the AND mask stays so, whatever its alpha.
    for (std::int32_t fileRow = 0; fileRow < header.rows; ++fileRow) {
        const std::uint8_t* row = pixels + std::uint64_t(fileRow) * colourRowBytes;
        const std::size_t y = std::size_t(header.rows - 1 - fileRow);
        for (std::size_t x = 0; x < width; ++x)
            if (row[4 * x + 3] == 0)
                mask[y * width + x] = true;
    }
    return mask;
}

} // namespace

Picture ReadBmpFile(std::span<const std::uint8_t> file, std::string_view name)
{
    // The signature comes before the size check, so a short file of another kind is called not a
    // BMP rather than damaged.
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        RefusePicture(name, "not a BMP file (no \"BM\" signature)");
    const Context context(file, file.size(), name, "BMP file");
    if (file.size() < kFileHeaderSize)
        context.Damaged("file ends inside the file header");
    return ReadBitmap(context, ReadLayout(context, kFileHeaderSize, context.U32(10)));
}

// Plain pictures pass through one row at a time, so neither the file nor the picture is held
// whole. Run-length ones take the branch that loads everything.
void DecodeBmp(ByteSource& file, std::string_view name, PictureSink& sink,
               const MemoryBudget& budget)
{
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min(file.Size(), kBmpReadHead)));
    head.resize(file.ReadAt(0, head));
    if (head.size() < 2 || head[0] != 'B' || head[1] != 'M')
        RefusePicture(name, "not a BMP file (no \"BM\" signature)");
    // Holds only the start of the file but measures against its full size, so pixel positions
    // beyond the head can still be checked.
    const Context headContext(head, file.Size(), name, "BMP file");
    if (file.Size() < kFileHeaderSize)
        headContext.Damaged("file ends inside the file header");
    const Layout layout = ReadLayout(headContext, kFileHeaderSize, headContext.U32(10));
    const InfoHeader& header = layout.header;
    if (IsRunLength(header)) {
        // Runs and jumps fill the rows in any order: the picture is decoded whole, from
        // the whole file, once its runs are known to be sound.
        CheckMemory(file.Size(), budget, name);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
        bytes.resize(file.ReadAt(0, bytes));
        const Context context(bytes, bytes.size(), name, "BMP file");
        // Read again against the bytes that arrived, which may be fewer than the size first
        // reported; the earlier layout is not used for them.
        const Layout whole = ReadLayout(context, kFileHeaderSize, context.U32(10));
        ReadRunLength(context, whole.header, whole.pixelStart, nullptr);
        const Picture form = FormOf(context, whole);
        // The file's bytes and the decoded pixels are in memory together, so they are counted
        // together. A sink that takes over whole pictures adds nothing.
        CheckMemory(bytes.size() + form.stride * std::uint64_t(form.height) +
                        (sink.AdoptsWholePictures() ? 0 : sink.BytesNeeded(form, true)),
                    budget, name);
        FeedPicture(ReadBitmap(context, whole), sink, budget, name);
        return;
    }

    const Picture form = FormOf(headContext, layout);
    const std::uint64_t rowBytes = RowBytes(header.width, header.bitCount);
    StartSink(sink, form, true, 0, budget, name);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes));
    std::vector<std::uint8_t> row(form.stride);
    const Channels channels(header);
    for (std::int32_t y = 0; y < header.rows; ++y) {
        // Rows are handed over top first, so a bottom-up file is read from its last row back to
        // its first.
        const std::int32_t fileRow = header.topDown ? y : header.rows - 1 - y;
        // The file may have shrunk since its size was checked.
        if (file.ReadAt(layout.pixelStart + std::uint64_t(fileRow) * rowBytes, raw) < raw.size())
            headContext.Damaged("pixel data runs past the end of the file");
        ConvertRow(header, channels.readers, raw.data(), row.data(), form.stride);
        sink.Row(y, row.data());
    }
    sink.Finish();
}

// Runs the same layout checks as a full read, so pixels cut short are refused here too, judged by
// fileSize alone. Run-length data is not walked.
PictureHeader ReadBmpHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            std::string_view name)
{
    // The caller must pass the whole file or at least this many bytes, as the header fields are
    // read from head.
    assert(head.size() >= std::min(fileSize, kBmpHeadSize));
    if (head.size() < 2 || head[0] != 'B' || head[1] != 'M')
        RefusePicture(name, "not a BMP file (no \"BM\" signature)");
    const Context context(head, fileSize, name, "BMP file");
    if (fileSize < kFileHeaderSize)
        context.Damaged("file ends inside the file header");
    return HeaderOf(ReadLayout(context, kFileHeaderSize, context.U32(10)).header);
}

// The entry starts directly with the info header, and offsets count from its first byte.
Picture ReadIconDib(std::span<const std::uint8_t> entry, std::string_view name)
{
    const Context context(entry, entry.size(), name, "icon file");
    const Layout layout = ReadLayout(context, 0, std::nullopt);
    Picture colours = ReadBitmap(context, layout);
    const std::vector<bool> mask = ReadMask(context, layout);

    // The loop below writes the alpha byte of four-byte pixels, so it has to work on the converted
    // icon and not on the stored form of a shallower image.
    Picture icon = AsIcon(std::move(colours), name);
    const auto width = std::size_t(icon.width);
    // The mask is one run of rows without padding: at width 32, i = 40 is row 1, column 8. Only
    // alpha is cleared; the colour stays.
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            icon.pixels[(i / width) * icon.stride + (i % width) * 4 + kAlpha] = 0;
    return icon;
}
