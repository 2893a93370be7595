#pragma once

#include "packing/PictureBitmap.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The packing stage: where each pixel's bit goes in an array's bytes, and where it comes
// back from, for every layout of one table.

// The order of the bits in the array; a black pixel is always a 1 bit.
enum class SourceLayout {
    // Bands of 8 rows, one byte per column, the top row in bit 0; band after band.
    Pages,
    // The same bytes column by column: for each column its bands, top first.
    Columns,
    // Each row in (width + 7) / 8 bytes, the leftmost pixel in bit 7.
    Rows,
    // As Rows, the leftmost pixel in bit 0.
    Xbm,
};

// Where the bytes of one picture go in its array.
struct Packing {
    SourceLayout layout = SourceLayout::Pages;
    // Pages only, and at most one of the two. chipWidth: the columns split into chips
    // of that many (the last may be narrower), the bytes chip by chip. ramWidth: every
    // band is ramWidth bytes, offset zero bytes, the picture's, then zero bytes. 0 for
    // neither.
    std::int32_t chipWidth = 0;
    std::int32_t ramWidth = 0;
    std::int32_t offset = 0;
};

// One item of an array: its packing and its size, in 64 bits so that a size read from
// untrusted text cannot overflow.
struct ItemGeometry {
    SourceLayout layout = SourceLayout::Pages;
    std::int64_t chipWidth = 0;
    std::int64_t ramWidth = 0;
    std::int64_t offset = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    std::int64_t Bands() const { return (height + 7) / 8; }
    std::int64_t RowBytes() const { return (width + 7) / 8; }
};

ItemGeometry GeometryOf(const Packing& packing, std::int64_t width, std::int64_t height);

// An item's bytes handed on a data line at a time, as its text groups them.
using ByteLineFunction = std::function<void(std::span<const std::uint8_t> line)>;

// A row of the table of layouts.
struct Layout {
    std::string_view name;
    SourceLayout id;
    // A byte holds 8 rows of one column, so that the height must be a multiple of 8;
    // else a byte holds 8 pixels of one row.
    bool bands;
    // Of a row's 8 pixels in a byte, the leftmost is in bit 0 rather than bit 7.
    bool leftmostInBit0;
    // The bytes and the data lines of one item.
    std::int64_t (*bytes)(const ItemGeometry& item);
    std::int64_t (*lines)(const ItemGeometry& item);
    // For the band layouts: where the byte of column x in band b is among the item's.
    std::int64_t (*bandByte)(const ItemGeometry& item, std::int64_t x, std::int64_t band);
    // Whether data lines of these lengths are the shape this layout gives the item.
    bool (*fitsLines)(const ItemGeometry& item, const std::vector<std::size_t>& lines);
    // How messages name the layout when its name and " layout" do not say enough: "page
    // layout in chips of 64"; null for none.
    std::string (*describe)(const ItemGeometry& item);
    // Whether a picture given a band of rows at a time packs as it comes (PackBand).
    bool (*streams)(const Packing& packing);
};

// As messages name the item's layout: "rows layout", "page layout in chips of 64".
std::string LayoutName(const ItemGeometry& item);

// Every layout, in the order the help lists them.
std::span<const Layout> Layouts();
const Layout& LayoutOf(SourceLayout layout);

// Hands the picture's bytes in the packing on, a data line at a time; the picture must suit
// the layout (a band layout takes whole bands of 8 rows).
void PackItem(const PictureBitmap& bitmap, const Packing& packing, const ByteLineFunction& line);

// Every byte of a picture in the packing, in the order the array holds them.
std::vector<std::uint8_t> PackedBytes(const PictureBitmap& bitmap, const Packing& packing);

// The data lines of one band of a picture that comes a band at a time (whole pages for
// the band layouts, any rows for the others), into a line of bytes the caller keeps from
// band to band, sized by BandLineBytes, so that the bytes around a RAM width stay zero.
std::size_t BandLineBytes(const Packing& packing, std::int32_t width);
void PackBand(const PictureBitmap& band, const Packing& packing, std::span<std::uint8_t> bytes,
              const ByteLineFunction& line);

// Reading back: whether pixel (x, y) is black in one item's bytes.
bool IsBlack(const ItemGeometry& item, std::span<const std::uint8_t> bytes, std::int64_t x,
             std::int64_t y);

// Reading back: one item's pixels set into rows of a one-bit picture, its leftmost pixel
// at column left of each: row(y) is where the item's row y goes, with a byte to spare at
// its end.
void UnpackItem(const ItemGeometry& item, std::span<const std::uint8_t> bytes,
                const std::function<std::uint8_t*(std::int64_t y)>& row, std::int64_t left);
