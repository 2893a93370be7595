// The bytes and text of LVGL images: each colour format's layout worked out by hand on two
// pixels, the left one opaque and the right one transparent.
#include "output/LvglSource.h"

#include "base/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Picks the row through the same lookup as the program, so the tests follow the targets' table.
// The pair must be one that has a row: a refused combination throws, and mono can yield a null
// row. An empty order leaves the byte order to the target.
const TargetFormat& Row(const char* target, const char* pixels, std::optional<ByteOrder> order)
{
    const TargetFormat* row = FindTargetFormat(
        *FindTarget(target), {.format = FindPixelFormat(pixels), .byteOrder = order});
    return *row;
}

// Red and green, or greys 10 and 200; with a mask, the right pixel transparent.
LevelPicture TwoPixels(const char* pixels, bool mask)
{
    // Levels are stored pixel by pixel with one entry per channel, so two pixels need 2 levels in
    // grey and 6 in colour.
    LevelPicture picture;
    picture.width = 2;
    picture.height = 1;
    if (std::string(pixels) == "gray8") {
        picture.maxima = {255};
        picture.levels = {10, 200};
    } else {
        picture.maxima = LevelMaxima(*FindPixelFormat(pixels), ChannelOrder::Rgb);
        // Levels run up to their channel's maximum, not to 255. In rgb565 the maxima are 31, 63
        // and 31, so full red packs as 31 << 11 = 0xF800 and full green as 63 << 5 = 0x07E0.
        picture.levels = {static_cast<std::uint8_t>(picture.maxima[0]), 0, 0, 0,
                          static_cast<std::uint8_t>(picture.maxima[1]), 0};
    }
    // The mask has one entry per pixel, 1 for opaque; left empty, the picture has no mask at all.
    if (mask)
        picture.mask = {1, 0};
    return picture;
}

struct BytesCase {
    const char* target;
    const char* pixels;
    // Empty asks for the target's own order; only the LV_COLOR_16_SWAP case names one.
    std::optional<ByteOrder> byteOrder;
    bool mask;
    Bytes bytes;
};

TEST(LvglImageBytes, EachColourFormatLaysOutItsPixelsAndAlpha)
{
    // A mask entry of 1 becomes alpha 0xFF and 0 becomes 0x00, while the transparent pixel keeps
    // its colour bytes. Masked rgb565 takes 6 bytes for both targets, so only the order of the
    // bytes tells the separate alpha plane of lvgl from the alpha after each pixel of lvgl8.
    const BytesCase cases[] = {
        // LV_COLOR_FORMAT_RGB565, little-endian: 0xF800, 0x07E0.
        {"lvgl", "rgb565", {}, false, {0x00, 0xF8, 0xE0, 0x07}},
        // RGB565A8: the alpha plane after the pixels.
        {"lvgl", "rgb565", {}, true, {0x00, 0xF8, 0xE0, 0x07, 0xFF, 0x00}},
        // RGB888 and ARGB8888: blue, green, red (then alpha).
        {"lvgl", "rgb888", {}, false, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00}},
        {"lvgl", "rgb888", {}, true, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00}},
        // L8 and AL88.
        {"lvgl", "gray8", {}, false, {10, 200}},
        {"lvgl", "gray8", {}, true, {10, 0xFF, 200, 0x00}},
        // TRUE_COLOR at 16 bits, and with alpha a byte after each pixel; LV_COLOR_16_SWAP
        // puts the high byte first.
        {"lvgl8", "rgb565", {}, false, {0x00, 0xF8, 0xE0, 0x07}},
        {"lvgl8", "rgb565", {}, true, {0x00, 0xF8, 0xFF, 0xE0, 0x07, 0x00}},
        {"lvgl8", "rgb565", ByteOrder::Big, true, {0xF8, 0x00, 0xFF, 0x07, 0xE0, 0x00}},
        // TRUE_COLOR at 32 bits: blue, green, red and a byte LVGL ignores.
        {"lvgl8", "rgb888", {}, false, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
        {"lvgl8", "rgb888", {}, true, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00}},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.pixels + (c.mask ? " with a mask" : ""));
        EXPECT_EQ(LvglImageBytes(TwoPixels(c.pixels, c.mask), *FindPixelFormat(c.pixels),
                                 Row(c.target, c.pixels, c.byteOrder)),
                  c.bytes);
    }
}

// LVGL 8's grey is an index into 256 greys; a mask takes the lowest grey no opaque pixel
// has, its entry transparent.
TEST(LvglImageBytes, Lvgl8GreyIsAPaletteWithOneEntryKeptForTheTransparentPixels)
{
    const TargetFormat& row = Row("lvgl8", "gray8", {});
    const PixelFormat& gray8 = *FindPixelFormat("gray8");
    const Bytes plain = LvglImageBytes(TwoPixels("gray8", false), gray8, row);
    // The palette comes first, 256 entries of 4 bytes = 1024, followed by one index byte for each
    // of the two pixels.
    ASSERT_EQ(plain.size(), 1024u + 2);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 8), (Bytes{0, 0, 0, 0xFF, 1, 1, 1, 0xFF}));
    // Entry i starts at byte 4 * i, so grey 200 is found at byte 800.
    EXPECT_EQ(Bytes(plain.begin() + 4 * 200, plain.begin() + 4 * 201),
              (Bytes{200, 200, 200, 0xFF}));
    EXPECT_EQ(Bytes(plain.end() - 2, plain.end()), (Bytes{10, 200}));

    const Bytes masked = LvglImageBytes(TwoPixels("gray8", true), gray8, row);
    // The one opaque pixel is grey 10, so the lowest free grey is 0. Its entry loses colour and
    // alpha, and the transparent pixel's index changes from 200 to 0.
    EXPECT_EQ(Bytes(masked.begin(), masked.begin() + 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(masked.end() - 2, masked.end()), (Bytes{10, 0}));

    // The first 256 pixels are opaque and use each grey from 0 to 255 once. The last one, x = 256,
    // is transparent and needs an entry of its own, but none is free.
    LevelPicture everyGrey;
    everyGrey.width = 257;
    everyGrey.height = 1;
    everyGrey.maxima = {255};
    for (int x = 0; x < 257; ++x) {
        everyGrey.levels.push_back(static_cast<std::uint8_t>(x % 256));
        everyGrey.mask.push_back(x < 256 ? 1 : 0);
    }
    try {
        LvglImageBytes(everyGrey, gray8, row);
        // Reached only if nothing was thrown; without it the test would pass when the refusal is
        // missing.
        ADD_FAILURE() << "a palette with no entry left was taken";
    } catch (const Exception& refusal) {
        EXPECT_THAT(refusal.Message(),
                    testing::HasSubstr("the picture's opaque pixels take all 256 grey levels"));
    }
}

// Runs the generator and returns its whole output as one string. The callback receives lines
// without their line break and adds it, which is why the expected texts end in one.
std::string Text(const std::vector<LevelPicture>& pictures, bool table,
                 const std::vector<std::uint16_t>& delays, const char* target, const char* pixels)
{
    SourceOptions options;
    options.name = "photo";
    std::string text;
    GenerateLvglSource(
        pictures, table, delays, "dir/photo.png",
        [&](const std::string& line) { text += line + "\n"; }, options, *FindPixelFormat(pixels),
        Row(target, pixels, {}));
    return text;
}

TEST(GenerateLvglSource, AnLvgl9ImageIsItsBytesThenItsDescriptor)
{
    // The comment line shows photo.png without its folder, while the identifiers come from
    // options.name. The stride of 4 is 2 pixels of 2 bytes and covers the colour rows only; the 2
    // alpha bytes behind them count in sizeof(photo_map), which is 6.
    EXPECT_EQ(Text({TwoPixels("rgb565", true)}, false, {}, "lvgl", "rgb565"),
              "// LCD data for image photo.png\n"
              "// LVGL 9 image, LV_COLOR_FORMAT_RGB565A8: lv_image_set_src(image, &photo)\n"
              "#include \"lvgl.h\"\n"
              "#define PHOTO_HEIGHT 1\n"
              "#define PHOTO_WIDTH 2\n"
              "static const LV_ATTRIBUTE_MEM_ALIGN LV_ATTRIBUTE_LARGE_CONST uint8_t photo_map[] "
              "= {\n"
              "0x00, 0xF8, 0xE0, 0x07,\n"
              "0xFF, 0x00\n"
              "} ;\n"
              "const lv_image_dsc_t photo = {\n"
              "    .header.magic = LV_IMAGE_HEADER_MAGIC,\n"
              "    .header.cf = LV_COLOR_FORMAT_RGB565A8,\n"
              "    .header.w = PHOTO_WIDTH,\n"
              "    .header.h = PHOTO_HEIGHT,\n"
              "    .header.stride = 4,\n"
              "    .data_size = sizeof(photo_map),\n"
              "    .data = photo_map,\n"
              "} ;\n");
}

// Frames are a descriptor each, over the rows of one array, with lv_conf.h checked.
TEST(GenerateLvglSource, AnLvgl8TableIsADescriptorAFrame)
{
    LevelPicture second = TwoPixels("rgb565", false);
    // Exchanges the red levels of the two pixels, so the left one turns black and the right one
    // has red and green at full: 0xF800 | 0x07E0 = 0xFFE0, stored as 0xE0, 0xFF. The frames
    // differ, so a repeated or misplaced row would show.
    std::swap(second.levels[0], second.levels[3]);
    // The bytes are fixed when the source is generated, so the #if stops a build whose colour
    // depth or byte swap would read them differently. With no byte order requested the check wants
    // LV_COLOR_16_SWAP == 0. Each descriptor points at its own 4-byte row of photo_map, and the
    // delays follow in frame order.
    EXPECT_EQ(Text({TwoPixels("rgb565", false), second}, true, {100, 250}, "lvgl8", "rgb565"),
              "// LCD data for image photo.png\n"
              "// LVGL 8 image, LV_IMG_CF_TRUE_COLOR: lv_img_set_src(image, &photo[0])\n"
              "#include \"lvgl.h\"\n"
              "#define PHOTO_HEIGHT 1\n"
              "#define PHOTO_WIDTH 2\n"
              "#define PHOTO_FRAMES 2\n"
              "#if !(LV_COLOR_DEPTH == 16 && LV_COLOR_16_SWAP == 0)\n"
              "#error \"photo needs LV_COLOR_DEPTH == 16 && LV_COLOR_16_SWAP == 0 in lv_conf.h\"\n"
              "#endif\n"
              "static const LV_ATTRIBUTE_MEM_ALIGN LV_ATTRIBUTE_LARGE_CONST uint8_t "
              "photo_map[PHOTO_FRAMES][4] = {\n"
              "{\n0x00, 0xF8, 0xE0, 0x07\n},\n"
              "{\n0x00, 0x00, 0xE0, 0xFF\n}\n"
              "} ;\n"
              "const lv_img_dsc_t photo[PHOTO_FRAMES] = {\n"
              "    {\n"
              "        .header.cf = LV_IMG_CF_TRUE_COLOR,\n"
              "        .header.always_zero = 0,\n"
              "        .header.reserved = 0,\n"
              "        .header.w = PHOTO_WIDTH,\n"
              "        .header.h = PHOTO_HEIGHT,\n"
              "        .data_size = sizeof(photo_map[0]),\n"
              "        .data = photo_map[0],\n"
              "    },\n"
              "    {\n"
              "        .header.cf = LV_IMG_CF_TRUE_COLOR,\n"
              "        .header.always_zero = 0,\n"
              "        .header.reserved = 0,\n"
              "        .header.w = PHOTO_WIDTH,\n"
              "        .header.h = PHOTO_HEIGHT,\n"
              "        .data_size = sizeof(photo_map[1]),\n"
              "        .data = photo_map[1],\n"
              "    }\n"
              "} ;\n"
              "const uint16_t photo_delays[PHOTO_FRAMES] = {\n"
              "100, 250\n"
              "} ;\n");
}

} // namespace
