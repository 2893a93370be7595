/*
 * Checks the icon reader against .ico files built byte by byte in memory. The DIB and PNG builders
 * make the bytes of one image, IconFile puts a directory in front of one or more of them, and the
 * result goes to ReadIconFile or, for the first bytes alone, ReadIconHeader. Good icons are
 * compared by their colours as RGBA words. Damaged ones, largely made by patching or cutting the
 * same bytes, are compared by the whole refusal message, so the check that fires matters as well
 * as the failure.
 */
#include "sources/picture/IconReader.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Bytes.h"
#include "tests/support/PngWriter.h"
#include "tests/support/Refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// No file of this name is made: it goes in beside the bytes, and refusals are expected to start
// with it.
constexpr std::string_view kName = "crafted.ico";

// A one-bit DIB as an icon holds it: the height counts the colour rows and the mask.
// In `rows` '#' takes palette entry 1; in `mask` 'x' marks a transparent pixel.
Bytes OneBitDib(const std::vector<std::string>& rows, std::uint32_t color0, std::uint32_t color1,
                const std::vector<std::string>& mask)
{
    // The first row sets the width for both planes, so `rows` must not be empty and no string in
    // `rows` or `mask` may be shorter than it. The header promises as many mask rows as colour
    // rows.
    const std::size_t width = rows[0].size();
    // DIB rows are padded to whole 32-bit words: 4 pixels take 4 bytes, 33 pixels take 8.
    const std::size_t rowBytes = (width + 31) / 32 * 4;
    Bytes bytes;
    Append32(bytes, 40);
    Append32(bytes, static_cast<std::uint32_t>(width));
    Append32(bytes, static_cast<std::uint32_t>(2 * rows.size()));
    Append16(bytes, 1);
    Append16(bytes, 1);
    // The 16 bytes so far are followed by 24 zeros, which among others mean uncompressed pixels
    // and a full palette of two entries.
    bytes.resize(40, 0);
    // Palette entries are blue, green, red, 0 in the file, so the colour's high byte is blue:
    // 0xFF0000 is blue here, not red.
    for (std::uint32_t color : {color0, color1})
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                      static_cast<std::uint8_t>(color), 0});
    // The colour plane comes first, then the mask, both with the bottom row first and the same row
    // length.
    for (const auto* plane : {&rows, &mask}) {
        for (std::size_t row = plane->size(); row-- > 0;) {
            Bytes line(rowBytes, 0);
            // The leftmost pixel is the highest bit: x = 5 sets 0x04 in byte 0.
            for (std::size_t x = 0; x < width; ++x)
                if ((*plane)[row][x] == '#' || (*plane)[row][x] == 'x')
                    line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            bytes.insert(bytes.end(), line.begin(), line.end());
        }
    }
    return bytes;
}

// A 32-bit DIB of one row, blue, green, red and alpha per pixel, with an empty AND mask.
Bytes Dib32(const std::vector<std::uint32_t>& argb)
{
    Bytes bytes;
    Append32(bytes, 40);
    Append32(bytes, static_cast<std::uint32_t>(argb.size()));
    // One colour row plus one mask row.
    Append32(bytes, 2);
    Append16(bytes, 1);
    Append16(bytes, 32);
    bytes.resize(40, 0);
    // Written low byte first, 0xAARRGGBB gives the file's order of blue, green, red, alpha.
    for (std::uint32_t pixel : argb)
        Append32(bytes, pixel);
    // The mask row has one bit a pixel, padded to 32 bits: 4 zero bytes for 3 pixels.
    bytes.resize(bytes.size() + (argb.size() + 31) / 32 * 4, 0);
    return bytes;
}

// The start of a PNG file: its signature and the IHDR chunk of an 8-bit RGBA picture.
Bytes PngStart(std::uint32_t width, std::uint32_t height)
{
    Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG numbers are big-endian, unlike those of the icon around them.
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    // Bit depth 8, colour type 6 (RGBA), three zero method bytes, then four zeros in the
    // checksum's place.
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

// The size is what the directory claims and need not match `data`. As in any icon directory, 0
// stands for 256.
struct Entry {
    std::uint8_t width;
    std::uint8_t height;
    Bytes data;
};

Bytes IconFile(const std::vector<Entry>& entries)
{
    // The directory header: reserved 0, type 1 for an icon (2 would be a cursor), and the entry
    // count.
    Bytes bytes;
    Append16(bytes, 0);
    Append16(bytes, 1);
    Append16(bytes, static_cast<std::uint32_t>(entries.size()));
    // Images follow the whole directory: with one entry the first starts at 22, with three at 54.
    std::size_t offset = 6 + 16 * entries.size();
    for (const Entry& entry : entries) {
        bytes.insert(bytes.end(), {entry.width, entry.height, 0, 0});
        Append16(bytes, 1);
        // Each entry claims one bit a pixel, even when its image is a 32-bit DIB or a PNG.
        Append16(bytes, 1);
        Append32(bytes, static_cast<std::uint32_t>(entry.data.size()));
        Append32(bytes, static_cast<std::uint32_t>(offset));
        offset += entry.data.size();
    }
    // Must keep the order in which the offsets were handed out above.
    for (const Entry& entry : entries)
        bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
    return bytes;
}

// These three stay in this order: kSmallDib is built from the two before it when the program
// starts. It is an opaque black square of 80 bytes: 40 of header, 8 of palette, 16 of colour rows
// and 16 of mask.
const std::vector<std::string> kSquare(4, "####");
const std::vector<std::string> kOpaque(4, "....");
const Bytes kSmallDib = OneBitDib(kSquare, 0xFFFFFF, 0x000000, kOpaque);

constexpr std::uint32_t kOpaqueBlack = Rgba(0, 0, 0);
constexpr std::uint32_t kClear = 0;

// The colours of the rows, top first, alpha 0 where transparent; a transparent pixel's
// colour does not count.
std::vector<std::vector<std::uint32_t>> Colors(const Picture& picture)
{
    std::vector<std::vector<std::uint32_t>> rows(picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t color = PixelRgba(picture, x, y);
            rows[y].push_back(color >> 24 == 0 ? kClear : color);
        }
    return rows;
}

TEST(IconReader, ReadsTheLargestEntry)
{
    // Pixel (0, 0) is '#' while the bottom row starts with '.', so a picture read upside down
    // fails.
    const Bytes large = OneBitDib({"#.#.#.", "......", "......", "......", "......", ".....#"},
                                  0x0000FF, 0xFF0000, std::vector<std::string>(6, "......"));
    // The largest entry is in the middle, so taking the first or the last one fails.
    const Picture icon =
        ReadIconFile(IconFile({{4, 4, kSmallDib}, {6, 6, large}, {5, 5, kSmallDib}}), kName);
    EXPECT_EQ(icon.kind, PictureKind::Icon);
    EXPECT_EQ(icon.width, 6);
    EXPECT_EQ(icon.height, 6);
    EXPECT_EQ(icon.fileBits, 1);
    EXPECT_EQ(icon.storedBits, 32);
    EXPECT_FALSE(icon.IsOneBit());
    EXPECT_EQ(PixelRgba(icon, 0, 0), Rgba(0, 0, 0xFF));
    EXPECT_EQ(PixelRgba(icon, 1, 0), Rgba(0xFF, 0, 0));
    EXPECT_EQ(PixelRgba(icon, 5, 5), Rgba(0, 0, 0xFF));
}

TEST(IconReader, AndMaskMakesPixelsTransparent)
{
    // Opposite corners are masked, so a mask that is flipped or mirrored clears the wrong ones.
    const Picture icon = ReadIconFile(
        IconFile(
            {{4, 4, OneBitDib(kSquare, 0xFFFFFF, 0x000000, {"x...", "....", "....", "...x"})}}),
        kName);
    const std::vector<std::uint32_t> opaque(4, kOpaqueBlack);
    const std::vector<std::vector<std::uint32_t>> expected = {
        {kClear, kOpaqueBlack, kOpaqueBlack, kOpaqueBlack},
        opaque,
        opaque,
        {kOpaqueBlack, kOpaqueBlack, kOpaqueBlack, kClear}};
    EXPECT_EQ(Colors(icon), expected);
}

// Pixels are blue, green, red, alpha in the file.
TEST(IconReader, AlphaOfA32BitImageMakesPixelsTransparent)
{
    // Alpha 0 clears a pixel, but 0x80 is expected to come out as opaque as 0xFF; the PNG test
    // below keeps its 0x80.
    const Picture icon =
        ReadIconFile(IconFile({{3, 1, Dib32({0x00FF0000, 0xFF00FF00, 0x800000FF})}}), kName);
    const std::vector<std::vector<std::uint32_t>> expected = {
        {kClear, Rgba(0, 0xFF, 0), Rgba(0, 0, 0xFF)}};
    EXPECT_EQ(Colors(icon), expected);

    // No pixel uses the fourth byte: the image is opaque.
    const Picture opaque = ReadIconFile(IconFile({{2, 1, Dib32({0x00FF0000, 0x0000FF00})}}), kName);
    const std::vector<std::vector<std::uint32_t>> both = {{Rgba(0xFF, 0, 0), Rgba(0, 0xFF, 0)}};
    EXPECT_EQ(Colors(opaque), both);
}

TEST(IconReader, PngEntryIsDecodedWithItsAlpha)
{
    // Red, half-transparent green, fully transparent blue.
    const Bytes png = png_writer::Write(
        png_writer::Png(3, 1, 8, 6, {{0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0}}));
    // The PNG's directory size of 0 x 0 has to count as 256 x 256 for it to win over the 4 x 4
    // entry.
    const Picture icon = ReadIconFile(IconFile({{4, 4, kSmallDib}, {0, 0, png}}), kName);
    EXPECT_EQ(icon.kind, PictureKind::Icon);
    EXPECT_EQ(icon.storedBits, 32);
    const std::vector<std::vector<std::uint32_t>> expected = {
        {Rgba(0xFF, 0, 0), Rgba(0, 0xFF, 0, 0x80), kClear}};
    EXPECT_EQ(Colors(icon), expected);
}

TEST(IconReader, HeaderTellsAnIconOnly)
{
    const Bytes file = IconFile({{4, 4, kSmallDib}});
    // Six bytes, the directory header without its entries, are enough to tell an icon.
    const PictureHeader header = ReadIconHeader(Prefix(file, 6), file.size(), kName);
    EXPECT_EQ(header.kind, PictureKind::Icon);
    EXPECT_FALSE(header.oneBit);
    EXPECT_EQ(RefusalOf([&] { ReadIconHeader(Bytes(6, 0), 4096, kName); }),
              std::string(kName) + ": not an icon file (no icon directory)");
}

std::string Refusal(const Bytes& file)
{
    // An icon that is accepted yields "(loaded)", which matches no expected message.
    return RefusalOf([&] { ReadIconFile(file, kName); });
}

struct RefusalCase {
    const char* name;
    Bytes file;
    const char* message;
};

TEST(IconReader, DamagedDirectoriesAndEntriesAreRefused)
{
    const Bytes good = IconFile({{4, 4, kSmallDib}});
    const Bytes pngHeader = PngStart(20480, 2);
    // In `good`, 102 bytes long, the entry's size is at 6 + 8 and its offset at 6 + 12. The size
    // 0xFFFFFFFF added to offset 22 would wrap to 21 in 32 bits and seem to fit. Cutting the last
    // byte leaves the directory promising 80 bytes, so the entry is refused; rebuilding the icon
    // around a shortened DIB keeps the directory right, and the DIB's own checks answer instead.
    // Twenty bytes of the PNG end after its width, before its height.
    const RefusalCase cases[] = {
        {"a BMP file", OneBitBmp{{"#"}}.Bytes(), "not an icon file (no icon directory)"},
        {"a cursor", With16(good, 2, 2), "not an icon file (no icon directory)"},
        {"no entries", With16(good, 4, 0), "damaged icon file: the icon directory has no entries"},
        {"more entries than the file holds", With16(good, 4, 200),
         "damaged icon file: the icon directory runs past the end of the file"},
        {"entry past the end", With32(good, 6 + 12, 5000),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"entry longer than the file", With32(good, 6 + 8, 0xFFFFFFFF),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"empty entry", With32(good, 6 + 8, 0),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"entry inside the directory", With32(good, 6 + 12, 2),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"AND mask cut off", Prefix(good, good.size() - 1),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"entry without its AND mask", IconFile({{4, 4, Prefix(kSmallDib, kSmallDib.size() - 16)}}),
         "damaged icon file: AND mask runs past the end of the image"},
        {"colour rows cut off", IconFile({{4, 4, Prefix(kSmallDib, 50)}}),
         "damaged icon file: pixel data runs past the end of the file"},
        {"odd DIB header", IconFile({{4, 4, With32(kSmallDib, 0, 41)}}),
         "damaged icon file: unknown info header size 41"},
        {"top-down DIB", IconFile({{4, 4, With32(kSmallDib, 8, static_cast<std::uint32_t>(-8))}}),
         "damaged icon file: top-down icon image"},
        {"huge DIB", IconFile({{4, 4, With32(kSmallDib, 4, 20000)}}),
         "picture is larger than 16384 x 16384 pixels"},
        {"huge PNG", IconFile({{0, 0, pngHeader}}), "picture is larger than 16384 x 16384 pixels"},
        {"PNG without its header", IconFile({{0, 0, Prefix(pngHeader, 20)}}),
         "damaged icon file: PNG image without its header"},
        {"PNG of no pixels", IconFile({{0, 0, PngStart(0, 2)}}),
         "damaged icon file: PNG image of no pixels"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(c.file), std::string(kName) + ": " + c.message);
    }
}

} // namespace
