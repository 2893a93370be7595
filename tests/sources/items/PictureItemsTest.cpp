/*
 * Checks the cutting of pictures into tiles and the memory budget for tables of items. The first
 * test builds patterned pictures in memory and compares each tile from CutTile, field by field,
 * with what ApplyOperations gives for a crop of the same area. The second writes GIF files to a
 * test folder, converts them under a 1 MB limit, and expects either the full number of items or a
 * single refusal. Both tests run from a table of cases, so a new case is a new row.
 */
#include "sources/items/PictureItems.h"
#include "driver/Pipeline.h"
#include "operations/Operations.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using gif_writer::Colour;
using gif_writer::Frame;
using gif_writer::Gif;

// The pattern depends only on the byte's position, so a failure repeats exactly. Before the unused
// bits are cleared, neighbouring bytes differ, which lets a tile taken one byte off show up in the
// comparison.
Picture Patterned(int storedBits, PictureSize size)
{
    Picture picture;
    picture.width = size.width;
    picture.height = size.height;
    picture.storedBits = storedBits;
    picture.fileBits = storedBits;
    picture.indexed = storedBits == 8;
    const auto width = static_cast<std::size_t>(size.width);
    // One-bit rows round up to whole bytes: 27 pixels take (27 + 7) / 8 = 4 bytes, of which the
    // last holds 3 pixels and 5 unused bits.
    picture.stride = storedBits == 1 ? (width + 7) / 8 : storedBits == 8 ? width : width * 4;
    if (storedBits == 1)
        picture.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
    if (storedBits == 8)
        picture.palette.assign(256, Rgba(1, 2, 3));
    picture.pixels.resize(picture.stride * static_cast<std::size_t>(size.height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    // The bits after a row's last pixel are 0.
    if (storedBits == 1 && width % 8 != 0)
        for (std::size_t y = 0; y < static_cast<std::size_t>(size.height); ++y)
            picture.pixels[y * picture.stride + picture.stride - 1] &=
                static_cast<std::uint8_t>(0xFF00 >> (width % 8));
    return picture;
}

TEST(PictureItems, EachTileIsTheCropOfItsPlace)
{
    struct Case {
        const char* name;
        int storedBits;
        PictureSize picture;
        PictureSize tile;
    };
    // Each tile size divides its picture evenly. Tiles 9 pixels wide start at bits 0, 9 and 18 of
    // a row, so some begin in the middle of a byte and their bits have to be shifted; tiles 8 wide
    // start on whole bytes.
    const Case cases[] = {
        {"one bit, tiles across bytes", 1, {27, 4}, {9, 2}},
        {"one bit, tiles inside bytes", 1, {15, 3}, {5, 3}},
        {"one bit, a byte each", 1, {16, 2}, {8, 1}},
        {"one bit, a pixel each", 1, {11, 2}, {1, 1}},
        {"indices", 8, {6, 4}, {3, 2}},
        {"RGBA", 32, {6, 4}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Patterned(c.storedBits, c.picture);
        const int across = c.picture.width / c.tile.width;
        const int count = across * (c.picture.height / c.tile.height);
        // Tiles are numbered along a row first, then down. With a 27 x 4 picture and 9 x 2 tiles,
        // across is 3 and count is 6; k = 4 is column 1, row 1, so the crop starts at (9, 2).
        for (int k = 0; k < count; ++k) {
            PictureOperations crop;
            crop.crop = CropArea{k % across * c.tile.width, k / across * c.tile.height,
                                 c.tile.width, c.tile.height};
            const Picture expected = ApplyOperations(picture, crop, Background::White);
            const Picture tile = CutTile(picture, c.tile, static_cast<std::size_t>(k));
            EXPECT_EQ(tile.width, expected.width);
            EXPECT_EQ(tile.height, expected.height);
            EXPECT_EQ(tile.storedBits, expected.storedBits);
            EXPECT_EQ(tile.stride, expected.stride);
            EXPECT_EQ(tile.pixels, expected.pixels) << "tile " << k;
            EXPECT_EQ(tile.palette, expected.palette);
            EXPECT_EQ(tile.fileBits, expected.fileBits);
            EXPECT_EQ(tile.indexed, expected.indexed);
        }
    }
}

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};

// frames of side x side, each a pattern of its own in the colours' indices.
Gif Frames(int side, int frames, const std::vector<Colour>& colours)
{
    // The indices form blocks of 4 x 4 pixels, because x ^ y is divided by 4. With two colours and
    // f = 0, x = 4, y = 0 gives 4 / 4 = 1, the second colour. A higher f moves the pattern left by
    // one pixel a frame, so successive frames differ.
    Gif gif{side, side, colours, 0, {}};
    for (int f = 0; f < frames; ++f) {
        Frame frame;
        frame.width = side;
        frame.height = side;
        frame.delay = 4;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                frame.pixels.push_back(
                    static_cast<std::uint8_t>(((x + f) ^ y) / 4 % colours.size()));
        gif.frames.push_back(frame);
    }
    return gif;
}

// Hostile tables, each converted under a memory limit of the budget: what the converter
// holds of a file's items is counted before they are cut or drawn, so that a table
// either fits or is refused, never takes more.
TEST(PictureItems, ATableFitsTheBudgetOrIsRefusedBeforeItIsCut)
{
    constexpr std::size_t kBudget = 1 << 20;
    const TestFolder folder;
    const auto write = [&](const std::string& name, const Gif& gif) {
        const gif_writer::Bytes bytes = gif_writer::Encode(gif);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a conversion opens it.
        std::ofstream(folder.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    write("sheet.gif", Frames(256, 1, {kWhite, kBlack}));
    write("colour.gif", Frames(256, 1, {kWhite, kBlack, {255, 0, 0}, {0, 0, 255}}));
    write("anim.gif", Frames(64, 180, {kWhite, kBlack}));
    write("large.gif", Frames(256, 180, {kWhite, kBlack}));

    struct Case {
        const char* name;
        const char* file;
        bool frames;
        std::optional<PictureSize> tile;
        std::optional<PictureSize> resize;
        // The items converted, or 0 and the refusal's start.
        std::size_t items;
        std::string refusal;
    };
    // A 256 x 256 sheet gives 32 x 32 = 1024 tiles of 8 x 8, and 180 frames of 64 x 64 give 16
    // tiles of 16 x 16 each, 2880 in all. Resized to 96 x 96, a one-bit tile takes 1152 bytes, so
    // 1024 of them need 1179648 bytes, more than the budget of 1048576.
    const Case cases[] = {
        {"a one-bit sheet cut into 8 x 8", "sheet.gif", false, PictureSize{8, 8}, {}, 1024, ""},
        {"a colour sheet cut into 8 x 8", "colour.gif", false, PictureSize{8, 8}, {}, 1024, ""},
        {"a sheet cut into single pixels",
         "sheet.gif",
         false,
         PictureSize{1, 1},
         {},
         0,
         "the table of 65536 tiles needs "},
        {"tiles each resized beyond the budget", "sheet.gif", false, PictureSize{8, 8},
         PictureSize{96, 96}, 0, "the table of 1024 tiles needs 2 MB of memory"},
        {"180 small frames", "anim.gif", true, {}, {}, 180, ""},
        {"180 small frames cut into tiles", "anim.gif", true, PictureSize{16, 16}, {}, 2880, ""},
        // 8 KB each, kept one-bit.
        {"180 larger frames",
         "large.gif",
         true,
         {},
         {},
         0,
         "the table of 180 frames needs 2 MB of memory, more than the limit of 1 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.items.frames = c.frames;
        options.items.tile = c.tile;
        options.operations.resize = c.resize;
        options.oneBit.rule = OneBitRule::Threshold;
        options.memory.bytes = kBudget;
        // Declared outside the block below, so that the result outlives the limit and can be
        // checked without it.
        std::optional<Conversion> conversion;
        {
            const MemoryLimit limit(kBudget);
            conversion = ConvertPictures({{folder.File(c.file), "image"}}, options);
        }
        if (c.items == 0) {
            // The refusal is indexed next, so a wrong count has to end the test here.
            ASSERT_EQ(conversion->refusals.size(), 1u);
            EXPECT_TRUE(conversion->refusals[0].text.starts_with(c.refusal))
                << conversion->refusals[0].text;
            continue;
        }
        // The streamed text is evaluated only when the assertion fails, and then there is a first
        // refusal to read.
        ASSERT_TRUE(conversion->refusals.empty()) << conversion->refusals[0].text;
        ASSERT_EQ(conversion->items.size(), 1u);
        EXPECT_EQ(conversion->items[0].pictures.size(), c.items);
    }
}

} // namespace
