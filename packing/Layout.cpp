/*
 * Packs one-bit pictures into the byte order of a source layout and reads such bytes back, driven
 * by a table with one row of functions and flags for each layout. Where a layout can stream,
 * packing hands out line after line from one small buffer; otherwise it makes the page bytes of
 * the whole picture first and moves each to its place. That place comes from the row's bandByte
 * function, which the reading side uses too, so a change to it moves both sides together.
 * ItemGeometry carries the sizes that these functions work from.
 */
#include "packing/Layout.h"

#include "packing/PagePacking.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace {

constexpr std::int32_t kRowsPerPage = 8;

std::size_t Size(std::int64_t value)
{
    return static_cast<std::size_t>(value);
}

// A chip at least as wide as the picture splits nothing and counts as no chips: width 128 is split
// by chips of 64, not by chips of 128.
bool Chips(const ItemGeometry& item)
{
    return item.chipWidth > 0 && item.chipWidth < item.width;
}

std::int64_t LineWidth(const ItemGeometry& item)
{
    return item.ramWidth > 0 ? item.ramWidth : item.width;
}

// Tells whether there are exactly count lines of length bytes each; no lines at all fit a count of
// 0.
bool AllLines(const std::vector<std::size_t>& lines, std::int64_t count, std::int64_t length)
{
    return std::int64_t(lines.size()) == count &&
           std::all_of(lines.begin(), lines.end(),
                       [&](std::size_t n) { return std::int64_t(n) == length; });
}

// With a RAM width the bytes beside the picture count too, as they are part of the array.
std::int64_t PageBytes(const ItemGeometry& item)
{
    return LineWidth(item) * item.Bands();
}

// The chips are rounded up, so a narrower last one gets its lines as well: width 100 in chips of
// 64 is 2 chips, and with 2 bands 4 lines.
std::int64_t PageLines(const ItemGeometry& item)
{
    return Chips(item) ? (item.width + item.chipWidth - 1) / item.chipWidth * item.Bands()
                       : item.Bands();
}

// Chips follow one another whole, each with all its bands. With width 100, chips of 64 and 2
// bands, x = 70 in band 1 lies in the chip starting at 64, which has 36 columns: 64 * 2 + 1 * 36 +
// 6 = 170. Without chips the offset is added as it stands, so it has to be 0 when there is no RAM
// width.
std::int64_t PageByte(const ItemGeometry& item, std::int64_t x, std::int64_t band)
{
    if (Chips(item)) {
        const std::int64_t start = x / item.chipWidth * item.chipWidth;
        const std::int64_t columns = std::min(item.chipWidth, item.width - start);
        return start * item.Bands() + band * columns + x - start;
    }
    return band * LineWidth(item) + item.offset + x;
}

bool PageLinesFit(const ItemGeometry& item, const std::vector<std::size_t>& lines)
{
    if (item.height % 8 != 0)
        return false;
    if (item.chipWidth == 0)
        return AllLines(lines, item.Bands(), LineWidth(item));
    // The count is compared before the loop divides by Bands(): with no bands only an empty list
    // gets past here, and the loop does not run.
    if (std::int64_t(lines.size()) != PageLines(item))
        return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines run band by band within a chip, so i / Bands() is the chip's number. Width 100 in
        // chips of 64 with 2 bands needs lines of 64, 64, 36 and 36 bytes.
        const std::int64_t start = std::int64_t(i) / item.Bands() * item.chipWidth;
        if (std::int64_t(lines[i]) != std::min(item.chipWidth, item.width - start))
            return false;
    }
    return true;
}

std::string DescribePages(const ItemGeometry& item)
{
    if (item.chipWidth > 0)
        return "page layout in chips of " + std::to_string(item.chipWidth);
    if (item.ramWidth > 0)
        return "page layout of RAM width " + std::to_string(item.ramWidth) + " at offset " +
               std::to_string(item.offset);
    return "pages layout";
}

std::int64_t ColumnBytes(const ItemGeometry& item)
{
    return item.width * item.Bands();
}

std::int64_t ColumnLines(const ItemGeometry& item)
{
    return item.width;
}

// A column's bands lie together, top band first: with 2 bands, x = 3 in band 1 is byte 3 * 2 + 1 =
// 7.
std::int64_t ColumnByte(const ItemGeometry& item, std::int64_t x, std::int64_t band)
{
    return x * item.Bands() + band;
}

bool ColumnLinesFit(const ItemGeometry& item, const std::vector<std::size_t>& lines)
{
    return item.height % 8 == 0 && AllLines(lines, item.width, item.Bands());
}

// The bytes of the whole picture; those of a single row come from item.RowBytes().
std::int64_t RowBytes(const ItemGeometry& item)
{
    return item.RowBytes() * item.height;
}

std::int64_t RowLines(const ItemGeometry& item)
{
    return item.height;
}

bool RowLinesFit(const ItemGeometry& item, const std::vector<std::size_t>& lines)
{
    return AllLines(lines, item.height, item.RowBytes());
}

// A chip's lines follow each other down the bands, so they cannot be given out while going through
// the picture band by band. The picture's width is not known here, so a chip width that splits
// nothing does not stream either.
bool PagesStream(const Packing& packing)
{
    return packing.chipWidth == 0;
}

// For columns: each line takes a byte from every band, so no line is complete before the last
// band.
bool Never(const Packing&)
{
    return false;
}

bool Always(const Packing&)
{
    return true;
}

// bandByte is null where bands is false, so callers test bands before calling it; a null describe
// makes LayoutName use the plain name. Bytes and lines serve rows and xbm alike, as these two
// differ only in the bit order within a byte.
constexpr Layout kLayouts[] = {
    {"pages", SourceLayout::Pages, true, false, PageBytes, PageLines, PageByte, PageLinesFit,
     DescribePages, PagesStream},
    {"columns", SourceLayout::Columns, true, false, ColumnBytes, ColumnLines, ColumnByte,
     ColumnLinesFit, nullptr, Never},
    {"rows", SourceLayout::Rows, false, false, RowBytes, RowLines, nullptr, RowLinesFit, nullptr,
     Always},
    {"xbm", SourceLayout::Xbm, false, true, RowBytes, RowLines, nullptr, RowLinesFit, nullptr,
     Always},
};

// Mirrors each byte value, bit 0 going to bit 7 and so on: 0x12, bits 1 and 4, becomes 0x48, bits
// 6 and 3.
constexpr std::array<std::uint8_t, 256> MakeReversedBits()
{
    std::array<std::uint8_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (value & (1u << bit))
                table[value] |= static_cast<std::uint8_t>(0x80u >> bit);
    return table;
}

constexpr std::array<std::uint8_t, 256> kReversedBits = MakeReversedBits();

// Every band's page bytes, band after band: for the packings that read them out of
// order. As large as the one-bit picture itself.
std::vector<std::uint8_t> AllPages(const PictureBitmap& bitmap)
{
    const std::size_t width = Size(bitmap.Width());
    const std::int32_t pages = bitmap.Height() / kRowsPerPage;
    std::vector<std::uint8_t> bytes(width * Size(pages));
    for (std::int32_t page = 0; page < pages; ++page)
        PackPage(bitmap, page, std::span(bytes).subspan(Size(page) * width, width));
    return bytes;
}

// One buffer serves all rows, so a line function that keeps the bytes has to copy them.
void PackRows(const PictureBitmap& bitmap, const Layout& layout, std::span<std::uint8_t> bytes,
              const ByteLineFunction& line)
{
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        PackRow(bitmap, y, bytes);
        if (layout.leftmostInBit0)
            for (std::uint8_t& byte : bytes)
                byte = kReversedBits[byte];
        line(bytes);
    }
}

// The page bytes of each band in place, between the zero bytes of a RAM width.
void PackPages(const PictureBitmap& bitmap, const Packing& packing, std::span<std::uint8_t> bytes,
               const ByteLineFunction& line)
{
    // Only the picture's own columns are written below, so the bytes on both sides must be zero on
    // entry and then stay so for each band. With RAM width 132, offset 2 and width 128 these are
    // bytes 0, 1, 130 and 131.
    const std::size_t offset = packing.ramWidth > 0 ? Size(packing.offset) : 0;
    for (std::int32_t page = 0; page < bitmap.Height() / kRowsPerPage; ++page) {
        PackPage(bitmap, page, bytes.subspan(offset, Size(bitmap.Width())));
        line(bytes);
    }
}

} // namespace

ItemGeometry GeometryOf(const Packing& packing, std::int64_t width, std::int64_t height)
{
    return {packing.layout, packing.chipWidth, packing.ramWidth, packing.offset, width, height};
}

std::string LayoutName(const ItemGeometry& item)
{
    const Layout& layout = LayoutOf(item.layout);
    return layout.describe != nullptr ? layout.describe(item)
                                      : std::string(layout.name) + " layout";
}

std::span<const Layout> Layouts()
{
    return kLayouts;
}

// A new SourceLayout value needs its row in kLayouts: only the assertion stands between a missing
// row and reading past the table.
const Layout& LayoutOf(SourceLayout layout)
{
    const auto* row = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                   [layout](const Layout& each) { return each.id == layout; });
    assert(row != std::end(kLayouts));
    return *row;
}

// The length of the buffer PackBand works in, which is also the length of each line it gives out.
// It holds for packings that stream; a column or a chip's band has another length.
std::size_t BandLineBytes(const Packing& packing, std::int32_t width)
{
    if (!LayoutOf(packing.layout).bands)
        return (Size(width) + 7) / 8;
    return packing.ramWidth > 0 ? Size(packing.ramWidth) : Size(width);
}

// Packs one piece of a picture, so that the caller need not hold the whole. In a band layout the
// piece's height has to be a multiple of 8, as PackPages drops the rows left over. bytes must be
// BandLineBytes long and zero beside the picture's columns.
void PackBand(const PictureBitmap& band, const Packing& packing, std::span<std::uint8_t> bytes,
              const ByteLineFunction& line)
{
    const Layout& layout = LayoutOf(packing.layout);
    assert(layout.streams(packing));
    if (layout.bands)
        PackPages(band, packing, bytes, line);
    else
        PackRows(band, layout, bytes, line);
}

void PackItem(const PictureBitmap& bitmap, const Packing& packing, const ByteLineFunction& line)
{
    const Layout& layout = LayoutOf(packing.layout);
    // A picture the layout cannot take is refused before it is packed (CheckSource).
    assert(!layout.bands || bitmap.Height() % kRowsPerPage == 0);
    const ItemGeometry item = GeometryOf(packing, bitmap.Width(), bitmap.Height());
    // Streaming needs memory for a single line only, and the fresh vector gives PackPages the zero
    // bytes it relies on.
    if (layout.streams(packing)) {
        std::vector<std::uint8_t> bytes(BandLineBytes(packing, bitmap.Width()));
        if (layout.bands)
            PackPages(bitmap, packing, bytes, line);
        else
            PackRows(bitmap, layout, bytes, line);
        return;
    }
    // The bytes of a column, or of a chip's band, lie apart in the bands: all of them are
    // made first, then read out in the layout's order.
    const std::vector<std::uint8_t> pages = AllPages(bitmap);
    const std::size_t width = Size(bitmap.Width());
    std::vector<std::uint8_t> bytes(Size(layout.bytes(item)));
    // Moves each page byte from its band-after-band place to the one the layout gives it.
    for (std::int64_t band = 0; band < item.Bands(); ++band)
        for (std::int64_t x = 0; x < item.width; ++x)
            bytes[Size(layout.bandByte(item, x, band))] = pages[Size(band) * width + Size(x)];
    // Without a split all lines are equally long, so the length follows from the total. Columns
    // come here, and so do pages whose chip width is not less than the picture's width.
    if (!Chips(item)) {
        const std::int64_t lines = layout.lines(item);
        // At least 1, because a picture of width 0 has no column lines and would divide by zero.
        const std::size_t length = bytes.size() / Size(std::max<std::int64_t>(lines, 1));
        for (std::int64_t i = 0; i < lines; ++i)
            line(std::span(bytes).subspan(Size(i) * length, length));
        return;
    }
    // A line for each band of each chip, the last chip maybe narrower.
    std::size_t at = 0;
    // Runs through chips and bands in the order PageByte lays them out, so at only has to move on
    // by each line's length.
    for (std::int64_t first = 0; first < item.width; first += item.chipWidth) {
        const std::size_t columns = Size(std::min(item.chipWidth, item.width - first));
        for (std::int64_t band = 0; band < item.Bands(); ++band, at += columns)
            line(std::span(bytes).subspan(at, columns));
    }
}

// Each line is copied as it comes, because its buffer may be reused for the next. The joined lines
// are the bytes that IsBlack and UnpackItem index.
std::vector<std::uint8_t> PackedBytes(const PictureBitmap& bitmap, const Packing& packing)
{
    std::vector<std::uint8_t> bytes;
    PackItem(bitmap, packing, [&bytes](std::span<const std::uint8_t> line) {
        bytes.insert(bytes.end(), line.begin(), line.end());
    });
    return bytes;
}

// In a band byte the top row is bit 0, so y = 13 is bit 5 of band 1. In a row layout x = 10 is in
// byte 1, at bit 5, or at bit 2 when the leftmost pixel is in bit 0. Nothing is checked here: x
// and y must lie in the picture and bytes must hold all of it.
bool IsBlack(const ItemGeometry& item, std::span<const std::uint8_t> bytes, std::int64_t x,
             std::int64_t y)
{
    const Layout& layout = LayoutOf(item.layout);
    if (layout.bands)
        return (bytes[Size(layout.bandByte(item, x, y / 8))] >> (y % 8)) & 1;
    const std::uint8_t byte = bytes[Size(y * item.RowBytes() + x / 8)];
    return (byte >> (layout.leftmostInBit0 ? x % 8 : 7 - x % 8)) & 1;
}

// The band layouts eight rows at a time: a band's bytes gathered in column order, then
// turned eight columns at once.
void UnpackItem(const ItemGeometry& item, std::span<const std::uint8_t> bytes,
                const std::function<std::uint8_t*(std::int64_t y)>& row, std::int64_t left)
{
    // Sets the bits of 8 pixels from x on, byte-aligned or not, in one row.
    const auto put = [&](std::uint8_t* to, std::int64_t x, std::uint8_t bits) {
        // left shifts the item within the row, so 8 pixels may straddle two bytes: with left = 3
        // and x = 8, at is 11, and byte 1 gets the upper 5 bits and byte 2 the lower 3. Bits are
        // only ORed in, so the rows have to start out white, as zeros.
        const std::int64_t at = left + x;
        to[at / 8] |= std::uint8_t(bits >> (at % 8));
        // The next byte is touched even if no set bit goes there, so the row needs room for it;
        // when aligned it is left alone.
        if (at % 8 != 0)
            to[at / 8 + 1] |= std::uint8_t(bits << (8 - at % 8));
    };
    const Layout& layout = LayoutOf(item.layout);
    const std::int64_t width = item.width;
    // Keeps the pixels of the last byte that belong to the picture: width 10 gives 0xC0, width 16
    // gives 0xFF. Without it, stray filler bits would blacken whatever lies to the right in the
    // same row.
    const std::uint8_t lastMask = std::uint8_t(0xFF << ((8 - width % 8) % 8));
    if (!layout.bands) {
        const std::int64_t rowBytes = item.RowBytes();
        for (std::int64_t y = 0; y < item.height; ++y) {
            const std::uint8_t* from = bytes.data() + y * rowBytes;
            std::uint8_t* to = row(y);
            for (std::int64_t i = 0; i < rowBytes; ++i) {
                const std::uint8_t bits = layout.leftmostInBit0 ? kReversedBits[from[i]] : from[i];
                put(to, 8 * i, i + 1 == rowBytes ? std::uint8_t(bits & lastMask) : bits);
            }
        }
        return;
    }
    // Rounded up to a multiple of 8 so that the 8-byte reads below stay inside: width 10 takes 16
    // bytes. The columns past the width are never written and stay 0.
    std::vector<std::uint8_t> band(Size(width + 7) / 8 * 8, 0);
    for (std::int64_t b = 0; b < item.Bands(); ++b) {
        for (std::int64_t x = 0; x < width; ++x)
            band[Size(x)] = bytes[Size(layout.bandByte(item, x, b))];
        // The last band may stick out below the picture: with height 12, band 1 has only 4 rows,
        // and row must not be asked for more.
        const std::int64_t rows = std::min<std::int64_t>(8, item.height - 8 * b);
        for (std::int64_t x = 0; x < width; x += 8) {
            // Column x + i's byte into bit 7 - i of each of the 8 rows' byte.
            std::uint64_t block = 0;
            // Reads 8 columns at once only to see whether they are all white, for which the
            // machine's byte order does not matter. Such a block has no bits to set and is
            // skipped.
            std::memcpy(&block, band.data() + x, 8);
            if (block == 0)
                continue;
            // Bit k of the 8 column bytes makes up row k of the block, the leftmost column going
            // to the highest bit as put expects.
            for (std::int64_t k = 0; k < rows; ++k) {
                std::uint8_t bits = 0;
                for (int i = 0; i < 8; ++i)
                    bits = std::uint8_t(bits | ((band[Size(x + i)] >> k) & 1) << (7 - i));
                put(row(8 * b + k), x, x + 8 >= width ? std::uint8_t(bits & lastMask) : bits);
            }
        }
    }
}
