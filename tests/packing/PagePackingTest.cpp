/*
 * Checks how a one-bit picture is cut into pages of eight rows, where each byte is one column of a
 * page with the top row in bit 0. PackPageByte is tested first on small drawings whose bytes are
 * worked out by hand. ReferencePage then builds whole pages from it, and these are what PackPage
 * has to match, both for a bitmap with packed rows and for a copy of it without them. The last
 * test covers which pictures CheckPicture refuses, and with which message.
 */
#include "packing/PagePacking.h"

#include "base/Exception.h"
#include "tests/support/MemoryBitmap.h"
#include "tests/support/PackedBitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct ColumnCase {
    const char* name;
    const char* band; // the column's 8 pixels, top row first
    std::uint8_t expected;
};

// Row r adds 1 << r when it is black: the even rows 0, 2, 4 and 6 give 1 + 4 + 16 + 64 = 0x55, and
// the upper four give 0x0F.
const ColumnCase kColumnCases[] = {
    {"top pixel only", "#.......", 0x01}, {"bottom pixel only", ".......#", 0x80},
    {"all black", "########", 0xFF},      {"all white", "........", 0x00},
    {"even rows", "#.#.#.#.", 0x55},      {"odd rows", ".#.#.#.#", 0xAA},
    {"upper half", "####....", 0x0F},     {"second row only", ".#......", 0x02},
};

TEST(PackPageByte, ColumnBitsFollowRowsTopRowInBitZero)
{
    for (const ColumnCase& c : kColumnCases) {
        // The band is the second page of a two-column picture, beside a black
        // column, so the page offset and the column index both matter.
        std::vector<std::string> rows(8, "#.");
        for (int row = 0; row < 8; ++row)
            rows.push_back(std::string(1, c.band[row]) + "#");
        const MemoryBitmap bitmap = MemoryBitmap::FromRows(rows);
        SCOPED_TRACE(c.name);
        // The arguments are page first, then column, and this is column 0 of page 1. The two calls
        // below read black neighbours, column 0 of page 0 and column 1 of page 1, so a mix-up of
        // page and column gives a different byte for every band that is not all black.
        EXPECT_EQ(PackPageByte(bitmap, 1, 0), c.expected);
        EXPECT_EQ(PackPageByte(bitmap, 0, 0), 0xFF);
        EXPECT_EQ(PackPageByte(bitmap, 1, 1), 0xFF);
    }
}

TEST(PackPageByte, BorderSamplesFirstAndLastRowsAndColumns)
{
    const MemoryBitmap bitmap = MemoryBitmap::FromRows({
        "##########",
        "#........#",
        "#........#",
        "#........#",
        "#........#",
        "#........#",
        "#........#",
        "##########",
    });
    EXPECT_EQ(PackPageByte(bitmap, 0, 0), 0xFF);
    // The inner columns are black only in the first and the last row, bits 0 and 7, which makes
    // 0x81.
    for (int x = 1; x < 9; ++x)
        EXPECT_EQ(PackPageByte(bitmap, 0, x), 0x81) << "column " << x;
    EXPECT_EQ(PackPageByte(bitmap, 0, 9), 0xFF);
}

TEST(PackPageByte, OnlyPureBlackCountsAsSet)
{
    constexpr std::uint32_t kDarkBlue = 0x800000;
    // Each value differs from black by a single step in one channel, so a test for dark instead of
    // black would fail here.
    constexpr std::uint32_t kNearlyBlack[] = {0x000001, 0x000100, 0x010000};
    // The whole bitmap starts dark blue. The loop overwrites columns 1 to 3, one for each value
    // above, and column 0 keeps the blue.
    MemoryBitmap bitmap(4, 8, true, kDarkBlue);
    for (int x = 1; x < 4; ++x)
        for (int y = 0; y < 8; ++y)
            bitmap.Set(x, y, kNearlyBlack[x - 1]);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PackPageByte(bitmap, 0, x), 0x00) << "column " << x;
}

// Calls PackPageByte once for each column. It is slower than PackPage but simple, and the tests
// above tie it to bytes worked out by hand.
std::vector<std::uint8_t> ReferencePage(const PictureBitmap& bitmap, std::int32_t page)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bitmap.Width()));
    for (std::int32_t x = 0; x < bitmap.Width(); ++x)
        bytes[static_cast<std::size_t>(x)] = PackPageByte(bitmap, page, x);
    return bytes;
}

struct PaletteCase {
    const char* name;
    std::array<std::uint32_t, 2> colors;   // of bit values 0 and 1
    // If neither or both of the colours are black, the bits cannot matter and each byte must be
    // 0x00 or 0xFF. With one black colour the value is empty, and only the reference is compared.
    std::optional<std::uint8_t> everyByte; // when the palette alone decides
};

const PaletteCase kPaletteCases[] = {
    {"bit value 1 black", {MemoryBitmap::kWhite, MemoryBitmap::kBlack}, std::nullopt},
    {"bit value 0 black", {MemoryBitmap::kBlack, MemoryBitmap::kWhite}, std::nullopt},
    {"no black: dark blue and white", {0x800000, MemoryBitmap::kWhite}, 0x00},
    {"both black", {MemoryBitmap::kBlack, MemoryBitmap::kBlack}, 0xFF},
};

// Random rows, their padding included, for every width up to past 64 columns, on
// pictures of one and of three pages, with rows that end at their last pixel and
// rows with bytes to spare.
TEST(PackPage, GivesPackPageBytesWithPackedRowsAndWithout)
{
    // The fixed seed gives the same rows in every run, so a failure can be repeated. Adding a
    // palette, width or height changes the bytes of the cases that come after it.
    std::mt19937 random(7);
    for (const PaletteCase& palette : kPaletteCases)
        for (std::int32_t width = 1; width <= 70; ++width)
            for (const std::int32_t height : {8, 24})
                for (const std::size_t padding : {0, 3}) {
                    SCOPED_TRACE(testing::Message() << palette.name << ", " << width << " x "
                                                    << height << ", padding " << padding);
                    // Whole bytes for the pixels, then the spare ones: a width of 9 takes (9 + 7)
                    // / 8 = 2, and 5 with a padding of 3.
                    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8 + padding;
                    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
                    for (std::uint8_t& byte : rows)
                        byte = static_cast<std::uint8_t>(random());
                    const PackedBitmap packed(width, height, stride, rows, palette.colors);
                    // Holds the same pixels as packed but no packed rows, so PackPage has to read
                    // it pixel by pixel, and both ways are held to one expected page.
                    const MemoryBitmap unpacked = MemoryBitmap::CopyOf(packed);
                    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width));
                    for (std::int32_t page = 0; page < height / 8; ++page) {
                        SCOPED_TRACE(testing::Message() << "page " << page);
                        const std::vector<std::uint8_t> expected = ReferencePage(packed, page);
                        if (palette.everyByte) {
                            // Ties the reference itself to the value that the palette forces, so
                            // that PackPage and PackPageByte cannot both be wrong in the same way
                            // unnoticed.
                            ASSERT_EQ(expected, std::vector(bytes.size(), *palette.everyByte));
                        }
                        PackPage(packed, page, bytes);
                        ASSERT_EQ(bytes, expected) << "packed rows";
                        PackPage(unpacked, page, bytes);
                        ASSERT_EQ(bytes, expected) << "pixel by pixel";
                    }
                }
}

struct CheckCase {
    const char* name;
    bool monochrome;
    std::int32_t width;
    std::int32_t height;
    std::optional<std::string> message; // none: accepted
};

// A colour picture of height 12 breaks both rules and must get the message about the format, which
// fixes the order of the two checks. The empty colour bitmap has a height of 0, a multiple of 8,
// so only its format can be refused. The width is free: 13 is accepted.
const CheckCase kCheckCases[] = {
    {"one bit, one page", true, 8, 8, std::nullopt},
    {"one bit, two pages", true, 8, 16, std::nullopt},
    {"one bit, odd width", true, 13, 8, std::nullopt},
    {"one bit, height 12", true, 8, 12, "Image height must be a multiple of 8"},
    {"one bit, height 1", true, 8, 1, "Image height must be a multiple of 8"},
    {"colour", false, 8, 8, "Only monochrome images can be processed"},
    {"colour, height 12: format is tested first", false, 8, 12,
     "Only monochrome images can be processed"},
    {"empty colour bitmap", false, 0, 0, "Only monochrome images can be processed"},
};

TEST(CheckPicture, RefusesColourThenHeight)
{
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.name);
        const MemoryBitmap bitmap(c.width, c.height, c.monochrome);
        if (!c.message) {
            EXPECT_NO_THROW(CheckPicture(bitmap));
            continue;
        }
        try {
            CheckPicture(bitmap);
            // Reached only if nothing was thrown. It records the failure without leaving the test,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), *c.message);
        }
    }
}

} // namespace
