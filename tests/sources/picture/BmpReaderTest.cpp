/*
 * Tests ReadBmpFile on BMP files built byte by byte in memory. The helpers write a small valid
 * file, or one with chosen masks, palette or RLE data, and the tests then patch single header
 * fields or cut the file short. Refused files are compared by their message, accepted ones by
 * their pixel colours, palette and stored layout. The field offsets below hold for files with a
 * 40-byte info header, so a patch of a file with another header would hit the wrong field.
 */
#include "sources/picture/BmpReader.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Bytes.h"
#include "tests/support/Refusal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kName = "crafted.bmp";

// Offsets of the fields of a BMP file with a 40-byte info header.
constexpr std::size_t kOffset = 10;
// The info header starts right after the 14-byte file header, and its first field is its own size.
constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kWidth = 18;
constexpr std::size_t kHeight = 22;
constexpr std::size_t kPlanes = 26;
constexpr std::size_t kBitCount = 28;
constexpr std::size_t kCompression = 30;
constexpr std::size_t kColorsUsed = 46;
constexpr std::size_t kMasks = 54;

// A BMP file with a 40-byte info header; `tables` (masks, palette) and then `pixels`
// follow it.
Bytes BmpFile(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
              std::uint32_t compression, std::uint32_t colorsUsed, const Bytes& tables,
              const Bytes& pixels)
{
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Bytes that no line
    // below sets stay 0.
    Bytes bytes(54 + tables.size() + pixels.size(), 0);
    std::copy(tables.begin(), tables.end(), bytes.begin() + 54);
    std::copy(pixels.begin(), pixels.end(), bytes.begin() + 54 + tables.size());
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<std::uint32_t>(54 + tables.size() + pixels.size()));
    // The pixels start right after the tables: with the 12 bytes of kPalette3 the offset is 66,
    // and without tables it is 54.
    Put32(bytes, kOffset, static_cast<std::uint32_t>(54 + tables.size()));
    Put32(bytes, kHeaderSize, 40);
    Put32(bytes, kWidth, static_cast<std::uint32_t>(width));
    // A negative height marks a top-down picture. The cast keeps its two's complement bits, so -2
    // is stored as 0xFFFFFFFE.
    Put32(bytes, kHeight, static_cast<std::uint32_t>(height));
    Put16(bytes, kPlanes, 1);
    Put16(bytes, kBitCount, bitCount);
    Put32(bytes, kCompression, compression);
    Put32(bytes, kColorsUsed, colorsUsed);
    return bytes;
}

// Palette entries are blue, green, red, 0.
const Bytes kPalette3 = {0xFF, 0xFF, 0xFF, 0, 0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0};
// White, red and blue are entries 0, 1 and 2 of kPalette3. Black is what the tests expect for an
// index that has no entry.
constexpr std::uint32_t kWhite = Rgba(0xFF, 0xFF, 0xFF);
constexpr std::uint32_t kRed = Rgba(0xFF, 0, 0);
constexpr std::uint32_t kBlue = Rgba(0, 0, 0xFF);
constexpr std::uint32_t kBlack = Rgba(0, 0, 0);

// The valid 2 x 2 file that most header cases start from; '#' is a black pixel and '.' a white
// one.
Bytes OneBit()
{
    return OneBitBmp{{"#.", ".#"}}.Bytes();
}

// The data is RLE8 (compression 1) for a picture 4 pixels wide. With the default height of 2, a
// run of five pixels or a third row already leaves the picture. A negative height gives the
// top-down case.
Bytes Rle8(const Bytes& data, std::int32_t height = 2)
{
    return BmpFile(4, height, 8, 1, 3, kPalette3, data);
}

// The same 4 x 2 picture as RLE4 (compression 2), where each byte holds two palette indices.
Bytes Rle4(const Bytes& data)
{
    return BmpFile(4, 2, 4, 2, 3, kPalette3, data);
}

// A 2 x 1 picture of 16- or 32-bit pixels with the given masks after the header.
Bytes BitFields(int bitCount, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    // The masks follow the header in the order red, green, blue, 4 bytes each, so a file cut at 60
    // bytes ends inside the green mask.
    Bytes masks;
    Append32(masks, red);
    Append32(masks, green);
    Append32(masks, blue);
    // Two pixels take bitCount / 4 bytes: 4 for 16 bits and 8 for 32. Both are multiples of four,
    // so the row needs no padding.
    return BmpFile(2, 1, bitCount, 3, 0, masks, Bytes(static_cast<std::size_t>(bitCount) / 4, 0));
}

std::string Refusal(const Bytes& file)
{
    return RefusalOf([&] { ReadBmpFile(file, kName); });
}

// One broken file and the message expected for it, without the file name that the test puts in
// front.
struct CraftedCase {
    const char* name;
    Bytes file;
    const char* message;
};

// Each header case changes one thing in a valid file, or two for the huge dimensions, so the
// message can be traced to that change. Some changes break more than one rule: a width of 16385
// also leaves too little pixel data. The expected text then fixes which check comes first, and
// reordering checks in the reader can fail these cases.
std::vector<CraftedCase> CraftedCases()
{
    const Bytes good = OneBit();
    // In the RLE data, a count above 0 starts a run; after a 0 byte, 0 ends the row, 1 ends the
    // picture, 2 is a jump right and up, and 3 or more is a literal. So {0, 0, 0, 0, 1, 1} ends
    // both rows before a run, and {0, 2, 5, 0} jumps 5 pixels in a row of 4. Among the masks,
    // 0xFF0000 and 0x01FF00 overlap in bit 16.
    return {
        {"no signature", With16(good, 0, 'B' | 'A' << 8), "not a BMP file (no \"BM\" signature)"},
        {"file header only", Prefix(good, 14),
         "damaged BMP file: file ends inside the info header"},
        {"unknown header size", With32(good, kHeaderSize, 41),
         "damaged BMP file: unknown info header size 41"},
        {"OS/2 2.x header", With32(good, kHeaderSize, 64),
         "unsupported BMP file: OS/2 2.x info header"},
        {"two planes", With16(good, kPlanes, 2), "damaged BMP file: number of planes is 2, not 1"},
        {"2 bits per pixel", With16(good, kBitCount, 2), "unsupported BMP file: 2 bits per pixel"},
        {"7 bits per pixel", With16(good, kBitCount, 7), "damaged BMP file: invalid bit count 7"},
        {"one-bit bit fields", With32(good, kCompression, 3),
         "damaged BMP file: bit fields with 1 bit per pixel"},
        {"RLE8 of one bit", With32(good, kCompression, 1),
         "damaged BMP file: RLE8 compression with 1 bit per pixel"},
        {"JPEG", With32(good, kCompression, 4), "unsupported BMP file: JPEG compression"},
        {"PNG", With32(good, kCompression, 5), "unsupported BMP file: PNG compression"},
        {"unknown compression", With32(good, kCompression, 9),
         "damaged BMP file: unknown compression 9"},
        {"width 0", With32(good, kWidth, 0), "damaged BMP file: width 0 is not positive"},
        {"negative width", With32(good, kWidth, 0xFFFFFFFE),
         "damaged BMP file: width -2 is not positive"},
        {"height 0", With32(good, kHeight, 0), "damaged BMP file: height is 0"},
        {"height INT_MIN", With32(good, kHeight, 0x80000000),
         "damaged BMP file: height -2147483648 is out of range"},
        {"width 16385", With32(good, kWidth, 16385), "picture is larger than 16384 x 16384 pixels"},
        {"top-down height 16385", With32(good, kHeight, static_cast<std::uint32_t>(-16385)),
         "picture is larger than 16384 x 16384 pixels"},
        {"huge dimensions", With32(With32(good, kWidth, 0x7FFFFFFF), kHeight, 0x7FFFFFFF),
         "picture is larger than 16384 x 16384 pixels"},
        {"offset past the end", With32(good, kOffset, 5000),
         "damaged BMP file: pixel data offset 5000 is past the end of the file"},
        {"offset inside the header", With32(good, kOffset, 30),
         "damaged BMP file: pixel data offset 30 lies inside the headers"},
        {"oversize palette", With32(good, kColorsUsed, 3),
         "damaged BMP file: palette larger than the bit count allows"},
        {"one-bit pixels right after the header", BmpFile(2, 2, 1, 0, 0, {}, Bytes(8, 0)),
         "damaged BMP file: one-bit picture without a palette"},
        {"last byte missing", Prefix(good, good.size() - 1),
         "damaged BMP file: pixel data runs past the end of the file"},
        {"zero red mask", BitFields(32, 0, 0xFF00, 0xFF),
         "damaged BMP file: a bit field mask is zero"},
        {"zero blue mask", BitFields(16, 0xF800, 0x07E0, 0),
         "damaged BMP file: a bit field mask is zero"},
        {"overlapping masks", BitFields(32, 0xFF0000, 0x01FF00, 0xFF),
         "damaged BMP file: bit field masks overlap"},
        {"16-bit mask wider than the pixel", BitFields(16, 0x1F0000, 0x07E0, 0x1F),
         "damaged BMP file: a bit field mask is wider than the pixel"},
        {"mask with gaps", BitFields(32, 0xF0F000, 0xF00, 0xFF),
         "unsupported BMP file: bit field mask with gaps"},
        {"masks cut off", Prefix(BitFields(32, 0xFF0000, 0xFF00, 0xFF), 60),
         "damaged BMP file: file ends inside the bit field masks"},
        {"RLE run past the row", Rle8({5, 1, 0, 1}),
         "damaged BMP file: RLE run goes past the edge of the picture"},
        {"RLE literal past the row", Rle8({0, 5, 1, 1, 1, 1, 1, 0, 0, 1}),
         "damaged BMP file: RLE run goes past the edge of the picture"},
        {"RLE run below the last row", Rle8({0, 0, 0, 0, 1, 1, 0, 1}),
         "damaged BMP file: RLE run goes past the edge of the picture"},
        {"RLE jump past the right edge", Rle8({0, 2, 5, 0, 0, 1}),
         "damaged BMP file: RLE jump goes past the edge of the picture"},
        {"RLE jump past the top row", Rle8({0, 2, 0, 3, 0, 1}),
         "damaged BMP file: RLE jump goes past the edge of the picture"},
        {"RLE without end marker", Rle8({4, 1, 0, 0, 4, 2}),
         "damaged BMP file: RLE data ends before its end-of-picture marker"},
        {"RLE literal cut short", Rle8({0, 4, 1, 1}),
         "damaged BMP file: RLE data ends inside a literal run"},
        {"RLE jump cut short", Rle8({0, 2, 1}), "damaged BMP file: RLE data ends inside a jump"},
        {"top-down RLE", Rle8({0, 1}, -2), "damaged BMP file: top-down RLE picture"},
        {"RLE4 run past the row", Rle4({5, 0x12, 0, 1}),
         "damaged BMP file: RLE run goes past the edge of the picture"},
    };
}

TEST(BmpReader, CraftedHeadersAreRefusedWithTheirOwnMessage)
{
    for (const CraftedCase& c : CraftedCases()) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, so a case refused for another reason fails too.
        EXPECT_EQ(Refusal(c.file), std::string(kName) + ": " + c.message);
    }
}

// The prefixes run from the empty file to the file without its last byte. Nine pixels use 2 of the
// 4 bytes of a padded row, so the longest prefixes lack nothing but padding and are still refused.
TEST(BmpReader, EveryPrefixOfAOneBitFileIsRefused)
{
    const Bytes file = OneBitBmp{{"#..#....#", ".##......", "########."}}.Bytes();
    for (std::size_t size = 0; size < file.size(); ++size) {
        const std::string message = Refusal(Bytes(file.begin(), file.begin() + size));
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the file name.
        ASSERT_EQ(message.rfind(std::string(kName) + ": ", 0), 0u) << size << ": " << message;
    }
    // The uncut file has to load, or the refusals above would prove nothing about the cuts.
    EXPECT_EQ(ReadBmpFile(file, kName).height, 3);
}

// The colours of the rows, top first.
std::vector<std::vector<std::uint32_t>> Colors(const Picture& picture)
{
    std::vector<std::vector<std::uint32_t>> rows(picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x)
            rows[y].push_back(PixelRgba(picture, x, y));
    return rows;
}

// After the jump {0, 2, 1, 0}, the literal {0, 3, 1, 2, 1, 0} holds three indices and a filler
// byte, since literals are padded to an even number of bytes. A reader that took the filler for
// data would lose its place before the end marker {0, 1}.
TEST(BmpReader, Rle8RunsLiteralsAndJumpsFillRowsFromTheBottom)
{
    // Bottom row: a run of two red, then two blue. Top row: a jump of one pixel, then a
    // literal red, blue, red; the pixel jumped over keeps palette entry 0.
    const Picture picture =
        ReadBmpFile(Rle8({2, 1, 2, 2, 0, 0, 0, 2, 1, 0, 0, 3, 1, 2, 1, 0, 0, 1}), kName);
    EXPECT_EQ(picture.fileBits, 8);
    // Rows are listed top first, although the file's data begins with the bottom row.
    const std::vector<std::vector<std::uint32_t>> expected = {{kWhite, kRed, kBlue, kRed},
                                                              {kRed, kRed, kBlue, kBlue}};
    EXPECT_EQ(Colors(picture), expected);
}

// In the run {4, 0x12} the high nibble comes first, giving 1, 2, 1, 2. The literal of three pixels
// uses the nibbles 2, 2, 1 and ignores the fourth, so the last pixel of the top row keeps entry 0,
// white.
TEST(BmpReader, Rle4TakesHighNibbleFirst)
{
    // Bottom row: a run alternating 1 and 2. Top row: a literal 2, 2, 1.
    const Picture picture = ReadBmpFile(Rle4({4, 0x12, 0, 0, 0, 3, 0x22, 0x10, 0, 1}), kName);
    EXPECT_EQ(picture.fileBits, 4);
    // Four-bit indices are widened to a byte each when they are stored.
    EXPECT_EQ(picture.storedBits, 8);
    const std::vector<std::vector<std::uint32_t>> expected = {{kBlue, kBlue, kRed, kWhite},
                                                              {kRed, kBlue, kRed, kBlue}};
    EXPECT_EQ(Colors(picture), expected);
}

// The same pixel bytes are read twice. With height 2 the first stored row is the bottom one; with
// height -2 it is the top one, so the black pixel moves from (0, 0) to (0, 1).
TEST(BmpReader, TopDownRowsReadTopFirst)
{
    Bytes file = OneBitBmp{{"#.", ".."}}.Bytes();
    const std::uint32_t bottomUp = PixelRgba(ReadBmpFile(file, kName), 0, 0);
    Put32(file, kHeight, static_cast<std::uint32_t>(-2));
    const Picture topDown = ReadBmpFile(file, kName);
    EXPECT_EQ(bottomUp, kBlack);
    EXPECT_EQ(PixelRgba(topDown, 0, 0), kWhite);
    EXPECT_EQ(PixelRgba(topDown, 0, 1), kBlack);
}

TEST(BmpReader, IndexWithoutPaletteEntryIsBlack)
{
    // An 8-bit picture with a palette of three entries whose pixels use entries 1, 2, 3, 200.
    const Picture picture = ReadBmpFile(BmpFile(4, 1, 8, 0, 3, kPalette3, {1, 2, 3, 200}), kName);
    const std::vector<std::vector<std::uint32_t>> expected = {{kRed, kBlue, kBlack, kBlack}};
    EXPECT_EQ(Colors(picture), expected);
    // The palette is filled up to 256 entries, so that each value of a pixel byte has an entry to
    // look up.
    EXPECT_EQ(picture.palette.size(), 256u);

    // A one-bit picture whose palette holds one entry.
    Bytes oneEntry = OneBitBmp{{"#."}, 0x123456, 0xFFFFFF}.Bytes();
    // The file still contains the second entry, white, but the count now leaves it out. The pixel
    // '#' uses index 1 and must therefore come out black.
    Put32(oneEntry, kColorsUsed, 1);
    const Picture one = ReadBmpFile(oneEntry, kName);
    EXPECT_EQ(PixelRgba(one, 0, 0), kBlack);
    EXPECT_EQ(PixelRgba(one, 1, 0), Rgba(0x56, 0x34, 0x12));
}

// The first pixel is 0xFC00: red is 31 of 31 and green is 32 of 63. Green scaled to eight bits is
// 32 * 255 / 63 = 129.5, expected as 130 (0x82); a plain shift by two bits would give only 128.
TEST(BmpReader, BitFieldsScaleEachChannelToEightBits)
{
    // 5-6-5: one pixel of full red and half green, one of full blue.
    Bytes masks;
    Append32(masks, 0xF800);
    Append32(masks, 0x07E0);
    Append32(masks, 0x001F);
    const Picture picture =
        ReadBmpFile(BmpFile(2, 1, 16, 3, 0, masks, {0x00, 0xFC, 0x1F, 0x00}), kName);
    EXPECT_EQ(PixelRgba(picture, 0, 0), Rgba(0xFF, 0x82, 0));
    EXPECT_EQ(PixelRgba(picture, 1, 0), Rgba(0, 0, 0xFF));
}

// The packed rows are handed to the conversion eight pixels at a time: the bits past
// the last pixel must be 0 whatever the file's row padding holds.
TEST(BmpReader, OneBitRowsArePackedWithoutTheirPadding)
{
    Bytes file = OneBitBmp{{"#.#", "..#"}}.Bytes();
    // The value is stored lowest byte first, so the row starts with 0x3F, binary 00111111. Its
    // first three bits are the pixels ..# and the other bits are padding; with those cleared, the
    // byte is 0x20.
    Put32(file, file.size() - 8, 0xFFFFFF3F); // bottom row ..#, every padding bit set
    Put32(file, file.size() - 4, 0xFFFFFFBF); // top row #.#
    const Picture picture = ReadBmpFile(file, kName);
    // Three pixels need a single byte in memory, where rows do not keep the file's padding to four
    // bytes.
    ASSERT_EQ(picture.stride, 1u);
    EXPECT_EQ(picture.pixels, (std::vector<std::uint8_t>{0xA0, 0x20}));
    EXPECT_EQ(picture.palette, (std::vector<std::uint32_t>{kWhite, kBlack}));
}

} // namespace
