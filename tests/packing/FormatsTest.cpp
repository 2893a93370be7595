/*
 * Packs pictures into each pixel format and order and checks the bytes against readers written by
 * hand for this test. EveryValuePicture supplies the pixels, MakeLevels and PackLevels turn them
 * into bytes, and the reader of each entry in kCases takes the levels out again as a display
 * would. The expected levels are worked out separately from the same pixels through Channels, so
 * the packing code is not checked against itself. UnpackLevels then has to give back the levels
 * that were packed. Two smaller tests cover the bits of a mask and the refusal of an array of the
 * wrong size.
 */
#include "packing/Formats.h"

#include "base/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Being 3 more than 256 and odd, this width leaves the last byte of a row partly unused at 2 and
// at 4 bits a pixel. The rowBytes of kCases are worked out for it and have to change with it.
constexpr std::int32_t kWidth = 259;

// Every value of every channel along each row, past 256 so that rows end inside a byte;
// the second row half transparent over the default white.
Picture EveryValuePicture()
{
    Picture picture;
    picture.width = kWidth;
    picture.height = 2;
    picture.storedBits = 32;
    // Rows follow each other without padding, since the loop below appends exactly four bytes a
    // pixel.
    picture.stride = kWidth * 4;
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t v = x % 256;
            // The factors 37 and 101 are odd, so multiplying by them modulo 256 still reaches
            // every value once, but in another order. The channels therefore differ from each
            // other, and a swap of two of them shows.
            const std::uint32_t rgba =
                y == 0 ? Rgba(v, 255 - v, v * 37 % 256) : Rgba(v * 101 % 256, v, 255 - v, 100);
            // The lowest byte goes first, so a pixel is stored as red, green, blue, alpha, the
            // same order in which Channels takes them out of the value.
            for (int shift = 0; shift < 32; shift += 8)
                picture.pixels.push_back(static_cast<std::uint8_t>(rgba >> shift));
        }
    return picture;
}

// The 8-bit channels of pixel (x, y) of EveryValuePicture, laid over white.
std::array<int, 3> Channels(const Picture& picture, std::int32_t x, std::int32_t y)
{
    const std::uint32_t rgba = PixelRgba(picture, x, y);
    const int alpha = static_cast<int>(rgba >> 24);
    std::array<int, 3> rgb{};
    for (int c = 0; c < 3; ++c)
        rgb[static_cast<std::size_t>(c)] =
            (static_cast<int>(rgba >> (8 * c) & 0xFF) * alpha + 255 * (255 - alpha) + 127) / 255;
    return rgb;
}

using Reader = std::array<int, 3> (*)(const std::uint8_t* row, std::int32_t x);

// One format with one packing, and what has to come of it. The reader returns red, green and blue
// in that order whatever the packing, so one expected value serves both channel orders; for grey
// it returns the level first and then two zeros.
struct Case {
    const char* name;
    const char* format;
    PixelPacking packing;
    // Bytes for kWidth pixels, rounded up to a whole byte: 259 pixels of 2 bits are 518 bits, so
    // 65 bytes.
    std::uint64_t rowBytes;
    // Uint16 is expected only for rgb565 without a byte order; once Big or Little is given, the
    // elements are single bytes.
    ElementType element;
    // The largest level of the luma, or of red, green and blue.
    std::vector<int> maxima;
    // Pixel x's levels as the display reads them from a row.
    Reader read;
};

// Splits 5, 6 and 5 bits and returns red first in either order. 0xF800 has its high five bits set,
// so it gives {31, 0, 0}, or {0, 0, 31} when bgr says that blue is on top.
std::array<int, 3> Value16(int value, bool bgr)
{
    const int high = value >> 11;
    const int low = value & 31;
    return {bgr ? low : high, value >> 5 & 63, bgr ? high : low};
}

const PixelPacking kMsb{};
const PixelPacking kLsb{PixelOrder::Lsb, std::nullopt, ChannelOrder::Rgb};
const PixelPacking kBgr{PixelOrder::Msb, std::nullopt, ChannelOrder::Bgr};
const PixelPacking kBig{PixelOrder::Msb, ByteOrder::Big, ChannelOrder::Rgb};
const PixelPacking kLittle{PixelOrder::Msb, ByteOrder::Little, ChannelOrder::Rgb};
const PixelPacking kLittleBgr{PixelOrder::Msb, ByteOrder::Little, ChannelOrder::Bgr};

const Case kCases[] = {
    {"gray2",
     "gray2",
     kMsb,
     65,
     ElementType::Uint8,
     {3},
     [](const std::uint8_t* row, std::int32_t x) -> std::array<int, 3> {
         // The first pixel sits in the top two bits. Pixel 5 is in byte 1, shifted down by 6 - 2 =
         // 4. The two elements not named here become 0, which the comparison with expected needs.
         return {row[x / 4] >> (6 - 2 * (x % 4)) & 3};
     }},
    {"gray2 lsb",
     "gray2",
     kLsb,
     65,
     ElementType::Uint8,
     {3},
     [](const std::uint8_t* row, std::int32_t x) -> std::array<int, 3> {
         // The first pixel sits in the lowest two bits, so pixel 5 is shifted down by 2.
         return {row[x / 4] >> (2 * (x % 4)) & 3};
     }},
    {"gray4",
     "gray4",
     kMsb,
     130,
     ElementType::Uint8,
     {15},
     [](const std::uint8_t* row, std::int32_t x) -> std::array<int, 3> {
         return {x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15};
     }},
    {"gray4 lsb",
     "gray4",
     kLsb,
     130,
     ElementType::Uint8,
     {15},
     [](const std::uint8_t* row, std::int32_t x) -> std::array<int, 3> {
         return {x % 2 == 0 ? row[x / 2] & 15 : row[x / 2] >> 4};
     }},
    {"gray8",
     "gray8",
     kMsb,
     259,
     ElementType::Uint8,
     {255},
     [](const std::uint8_t* row, std::int32_t x) -> std::array<int, 3> { return {row[x]}; }},
    {"rgb332",
     "rgb332",
     kMsb,
     259,
     ElementType::Uint8,
     {7, 7, 3},
     [](const std::uint8_t* row, std::int32_t x) -> std::array<int, 3> {
         // Three bits of red, three of green and two of blue from the top: 0xA9 is 101 010 01 and
         // reads as 5, 2 and 1.
         return {row[x] >> 5, row[x] >> 2 & 7, row[x] & 3};
     }},
    {"rgb332 bgr",
     "rgb332",
     kBgr,
     259,
     ElementType::Uint8,
     {3, 7, 7},
     [](const std::uint8_t* row, std::int32_t x) -> std::array<int, 3> {
         // Blue now has the top three bits and red the low two, so 0xA9 reads as red 1, green 2,
         // blue 5. This is why the maxima of this entry are {3, 7, 7}.
         return {row[x] & 3, row[x] >> 2 & 7, row[x] >> 5};
     }},
    // uint16_t values are held high byte first, as the text writes them.
    {"rgb565 values",
     "rgb565",
     kMsb,
     518,
     ElementType::Uint16,
     {31, 63, 31},
     [](const std::uint8_t* row, std::int32_t x) {
         return Value16(row[2 * x] << 8 | row[2 * x + 1], false);
     }},
    {"rgb565 bgr values",
     "rgb565",
     kBgr,
     518,
     ElementType::Uint16,
     {31, 63, 31},
     [](const std::uint8_t* row, std::int32_t x) {
         return Value16(row[2 * x] << 8 | row[2 * x + 1], true);
     }},
    {"rgb565 big",
     "rgb565",
     kBig,
     518,
     ElementType::Uint8,
     {31, 63, 31},
     [](const std::uint8_t* row, std::int32_t x) {
         return Value16(row[2 * x] << 8 | row[2 * x + 1], false);
     }},
    {"rgb565 little",
     "rgb565",
     kLittle,
     518,
     ElementType::Uint8,
     {31, 63, 31},
     [](const std::uint8_t* row, std::int32_t x) {
         // The second byte is the high one, so the bytes 0x00, 0xF8 make 0xF800, which is full
         // red.
         return Value16(row[2 * x + 1] << 8 | row[2 * x], false);
     }},
    {"rgb565 little bgr",
     "rgb565",
     kLittleBgr,
     518,
     ElementType::Uint8,
     {31, 63, 31},
     [](const std::uint8_t* row, std::int32_t x) {
         return Value16(row[2 * x + 1] << 8 | row[2 * x], true);
     }},
    {"rgb888",
     "rgb888",
     kMsb,
     777,
     ElementType::Uint8,
     {255, 255, 255},
     [](const std::uint8_t* row, std::int32_t x) -> std::array<int, 3> {
         return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
     }},
    {"rgb888 bgr",
     "rgb888",
     kBgr,
     777,
     ElementType::Uint8,
     {255, 255, 255},
     [](const std::uint8_t* row, std::int32_t x) -> std::array<int, 3> {
         return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
     }},
};

// Each pixel's level of a channel is (v M + 127) / 255 of its value laid over white, the
// luma (299 R + 587 G + 114 B + 500) / 1000 for grey; the bytes hold them as the table's
// reader finds them, the bits after a row's last pixel 0; they unpack to the same levels.
TEST(PackLevels, EveryFormatAndOrderHoldsTheLevelsOfEveryValue)
{
    const Picture picture = EveryValuePicture();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const PixelFormat* format = FindPixelFormat(c.format);
        // The pointer is dereferenced from here on, so an unknown name has to end the test.
        ASSERT_NE(format, nullptr);
        // The maxima go into the options below, and their count chooses between grey and colour,
        // so a mismatch stops the test here.
        ASSERT_EQ(LevelMaxima(*format, c.packing.channelOrder), c.maxima);
        EXPECT_EQ(ElementOf(*format, c.packing), c.element);
        ASSERT_EQ(RowBytes(*format, kWidth), c.rowBytes);
        LevelsOptions options;
        options.maxima = c.maxima;
        const LevelPicture levels = MakeLevels(picture, options);
        const std::vector<std::uint8_t> bytes = PackLevels(levels, *format, c.packing);
        // Checked before the readers run, because they index the bytes without any bounds of their
        // own.
        ASSERT_EQ(bytes.size(), 2 * c.rowBytes);
        for (std::int32_t y = 0; y < 2; ++y) {
            const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * c.rowBytes;
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const std::array<int, 3> rgb = Channels(picture, x, y);
                std::array<int, 3> expected{};
                // A single maximum means grey. The luma is rounded to a whole number before it is
                // scaled, so the order of the two divisions matters. With a maximum of 3, a luma
                // of 127 gives (381 + 127) / 255 = 1 and 128 gives (384 + 127) / 255 = 2.
                if (c.maxima.size() == 1)
                    expected[0] =
                        ((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000 * c.maxima[0] +
                         127) /
                        255;
                else
                    for (std::size_t k = 0; k < 3; ++k)
                        expected[k] = (rgb[k] * c.maxima[k] + 127) / 255;
                ASSERT_EQ(c.read(row, x), expected) << "pixel (" << x << ", " << y << ")";
            }
            // How many pixels the bytes of a row have room for. For gray2 that is 65 * 8 / 2 =
            // 260, one more than the width, and the loop below checks that this last place is 0.
            // Where the pixels fill their bytes there are 259 places and the loop does nothing.
            const std::int32_t slots =
                static_cast<std::int32_t>(c.rowBytes * 8 / format->bitsPerPixel);
            for (std::int32_t x = kWidth; x < slots; ++x)
                EXPECT_EQ(c.read(row, x), (std::array<int, 3>{})) << "unused slot " << x;
        }
        EXPECT_EQ(UnpackLevels(bytes, kWidth, 2, *format, c.packing), levels);
    }
    EXPECT_EQ(FindPixelFormat("rgb444"), nullptr);
}

TEST(PackMask, OneBitAPixelInRowsTheLeftmostHighest)
{
    LevelPicture levels;
    levels.width = 10;
    levels.height = 2;
    levels.maxima = {15};
    levels.levels.assign(20, 0);
    // Ten pixels take two bytes a row. The first row is 10110001 and 10, so 0xB1 and 0x80, and the
    // second ends in 01, so 0x40. All levels are 0, so the set bits can come only from the mask.
    levels.mask = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, //
                   0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(PackMask(levels), (std::vector<std::uint8_t>{0xB1, 0x80, 0x00, 0x40}));
}

TEST(UnpackLevels, RefusesBytesOfAnotherSizeNamingTheFormat)
{
    // At two bytes a pixel, 3 x 2 pixels take 12 bytes, so 10 are too few.
    const std::vector<std::uint8_t> bytes(10, 0);
    try {
        UnpackLevels(bytes, 3, 2, *FindPixelFormat("rgb565"), {});
        FAIL() << "10 bytes taken as 3 x 2 rgb565";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "the array holds 10 bytes, a 3 x 2 rgb565 picture takes 12");
    }
}

} // namespace
