/*
 * Checks that pictures written as PBM or PNG keep their pixels, both against bytes worked out by
 * hand and by reading the files back with the program's own readers. One-bit pictures are built
 * from rows of text in forms that differ in palette and padding but have black in the same places,
 * so a writer has to go by colour and not by the stored bit. Pictures with more levels pass
 * through LevelPreview first, and the file is compared with that preview.
 */
#include "output/PictureWriter.h"

#include "pixels/Levels.h"
#include "sources/picture/PngReader.h"
#include "sources/picture/PnmReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One string per row: '#' black. Bit values follow colors, so that either may be black,
// and each row ends in padding of the black bit value, which is not the picture's.
Picture OneBit(const std::vector<std::string>& rows, std::array<std::uint32_t, 2> colors,
               std::size_t padding = 0)
{
    Picture picture;
    picture.width = static_cast<std::int32_t>(rows[0].size());
    picture.height = static_cast<std::int32_t>(rows.size());
    picture.storedBits = 1;
    picture.fileBits = 1;
    // Rows take whole bytes: 10 pixels need (10 + 7) / 8 = 2, and a padding of 2 makes the stride
    // 4.
    picture.stride = (rows[0].size() + 7) / 8 + padding;
    picture.palette = {colors[0], colors[1]};
    // Black is judged by the low 24 bits alone, as in the check after reading back.
    const bool blackBit = (colors[1] & 0xFFFFFF) == 0;
    // Starting from all black leaves the unused bits and padding bytes black, so a writer that
    // copies them into the file is caught.
    picture.pixels.assign(picture.stride * rows.size(), blackBit ? 0xFF : 0x00);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            std::uint8_t& byte = picture.pixels[y * picture.stride + x / 8];
            // The leftmost pixel is the highest bit: x = 9 lands in the second byte as 0x80 >> 1 =
            // 0x40.
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
            // The bit is set when the pixel is black and black is 1, or when neither holds;
            // otherwise it is cleared.
            byte = (rows[y][x] == '#') == blackBit ? (byte | bit) : (byte & ~bit);
        }
    return picture;
}

const std::vector<std::string> kRows = {"#........#", "..........", ".#.#.#.#.#"};
constexpr std::uint32_t kBlack = Rgba(0, 0, 0);
constexpr std::uint32_t kWhite = Rgba(255, 255, 255);

struct Form {
    const char* name;
    Picture picture;
};

std::vector<Form> Forms()
{
    // The last form has no white: dark blue has to come out as not black.
    return {{"1 black", OneBit(kRows, {kWhite, kBlack})},
            {"0 black, padded rows", OneBit(kRows, {kBlack, kWhite}, 2)},
            {"1 black, 0 dark blue", OneBit(kRows, {Rgba(0, 0, 128), kBlack})}};
}

TEST(WritePbmFile, BinaryRowsWithABlackOne)
{
    // After the header, columns 0 and 9 of the first row give 0x80, 0x40, and the odd columns of
    // the third give 0x55, 0x40. The 6 unused bits at the end of each row are 0, although they are
    // black in the source.
    const std::vector<std::uint8_t> expected = {'P',  '4',  '\n', '1',  '0',  ' ',  '3',
                                                '\n', 0x80, 0x40, 0x00, 0x00, 0x55, 0x40};
    for (const Form& form : Forms()) {
        SCOPED_TRACE(form.name);
        EXPECT_EQ(WritePbmFile(form.picture), expected);
    }
}

TEST(WritePictureFile, ReadsBackAsTheSamePixels)
{
    struct Writer {
        const char* name;
        std::vector<std::uint8_t> (*write)(const Picture&);
        Picture (*read)(std::span<const std::uint8_t>, std::string_view);
    };
    for (const Writer writer :
         {Writer{"PBM", WritePbmFile, ReadPnmFile}, Writer{"PNG", WritePngFile, ReadPngFile}})
        for (const Form& form : Forms()) {
            SCOPED_TRACE(std::string(writer.name) + ", " + form.name);
            const Picture read = writer.read(writer.write(form.picture), "preview");
            // These have to stop the test on failure, because the loops below index kRows by the
            // size that was read.
            ASSERT_TRUE(read.IsOneBit());
            ASSERT_EQ(read.width, 10);
            ASSERT_EQ(read.height, 3);
            for (std::int32_t y = 0; y < read.height; ++y)
                for (std::int32_t x = 0; x < read.width; ++x)
                    EXPECT_EQ((PixelRgba(read, x, y) & 0xFFFFFF) == 0,
                              kRows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] ==
                                  '#')
                        << x << ", " << y;
        }
}

// A preview of levels is written as 8-bit samples that read back as the same colours:
// grey for one channel, RGB for three.
TEST(WritePngFile, APreviewOfLevelsReadsBackAsItsColours)
{
    const struct {
        const char* name;
        std::vector<int> maxima;
        // Six pixels each, so 6 levels for one channel and 18 for three, with both ends of every
        // range among them.
        std::vector<std::uint8_t> levels;
    } cases[] = {
        {"gray4", {15}, {0, 1, 7, 8, 14, 15}},
        {"rgb565", {31, 63, 31}, {31, 0, 0, 0, 63, 0, 0, 0, 31, 1, 2, 3, 30, 61, 29, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LevelPicture levels;
        levels.width = 3;
        levels.height = 2;
        levels.maxima = c.maxima;
        levels.levels = c.levels;
        const Picture preview = LevelPreview(levels);
        const Picture read = ReadPngFile(WritePngFile(preview), "preview");
        ASSERT_EQ(read.width, 3);
        ASSERT_EQ(read.height, 2);
        // One or three samples of 8 bits: the file must not be widened to RGB for a grey preview.
        EXPECT_EQ(read.fileBits, c.maxima.size() == 1 ? 8 : 24);
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(PixelRgba(read, x, y), PixelRgba(preview, x, y)) << x << ", " << y;
    }
}

} // namespace
