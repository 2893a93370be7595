/*
 * Loads the BMP files of the test data folder through LoadPicture and compares the results with
 * tables written by hand. Files in good/ must load with the listed size and depths, and selected
 * pixels must have the listed colours. Files in bad/ and questionable/ must either load or be
 * refused with the listed message. The folder tests walk the directory and look up each file by
 * name, then compare the number of files with the number of rows, so files and tables have to be
 * changed together.
 */
#include "sources/picture/LoadPicture.h"
#include "tests/support/Refusal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

// The macro has to be a string literal, because it is joined to "/bmp/" at compile time. The slash
// at the end lets folder names be appended directly.
const std::string kBmp = LCDPAGE_TEST_DATA "/bmp/";

// What a file in good/ must load as. fileBits is the depth in the file and storedBits the depth in
// memory; the two differ for files of 4, 16 and 24 bits per pixel.
struct GoodFile {
    const char* name;
    int width;
    int height;
    int fileBits;
    int storedBits;
};

// One-bit files stay at one bit, 4-bit files are stored as 8-bit indices, and files of 16 bits or
// more become 32-bit pixels. Rows may stand in any order, since they are found by name.
const GoodFile kGoodFiles[] = {
    {"pal1.bmp", 127, 64, 1, 1},         {"pal1bg.bmp", 127, 64, 1, 1},
    {"pal1wb.bmp", 127, 64, 1, 1},       {"pal4.bmp", 127, 64, 4, 8},
    {"pal4gs.bmp", 127, 64, 4, 8},       {"pal4rle.bmp", 127, 64, 4, 8},
    {"pal8-0.bmp", 127, 64, 8, 8},       {"pal8.bmp", 127, 64, 8, 8},
    {"pal8gs.bmp", 127, 64, 8, 8},       {"pal8nonsquare.bmp", 127, 32, 8, 8},
    {"pal8os2.bmp", 127, 64, 8, 8},      {"pal8rle.bmp", 127, 64, 8, 8},
    {"pal8topdown.bmp", 127, 64, 8, 8},  {"pal8v4.bmp", 127, 64, 8, 8},
    {"pal8v5.bmp", 127, 64, 8, 8},       {"pal8w124.bmp", 124, 61, 8, 8},
    {"pal8w125.bmp", 125, 62, 8, 8},     {"pal8w126.bmp", 126, 63, 8, 8},
    {"rgb16-565.bmp", 127, 64, 16, 32},  {"rgb16-565pal.bmp", 127, 64, 16, 32},
    {"rgb16.bmp", 127, 64, 16, 32},      {"rgb16bfdef.bmp", 127, 64, 16, 32},
    {"rgb24.bmp", 127, 64, 24, 32},      {"rgb24pal.bmp", 127, 64, 24, 32},
    {"rgb32.bmp", 127, 64, 32, 32},      {"rgb32bf.bmp", 127, 64, 32, 32},
    {"rgb32bfdef.bmp", 127, 64, 32, 32},
};

// Every file of the folder must have its row, so that a file added later is checked too.
TEST(BmpSuite, EveryGoodFileLoadsWithItsSizeAndDepth)
{
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kBmp + "good/")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto row = std::find_if(std::begin(kGoodFiles), std::end(kGoodFiles),
                                      [&](const GoodFile& file) { return name == file.name; });
        // This has to end the test, because the lines below read through row, which must not point
        // past the table.
        ASSERT_NE(row, std::end(kGoodFiles)) << "no row for this file";
        ++files;
        const Picture picture = LoadPicture(entry.path().string());
        EXPECT_EQ(picture.kind, PictureKind::Bitmap);
        EXPECT_EQ(picture.width, row->width);
        EXPECT_EQ(picture.height, row->height);
        EXPECT_EQ(picture.fileBits, row->fileBits);
        EXPECT_EQ(picture.storedBits, row->storedBits);
        // The palette size follows the stored depth, not the file's: a 4-bit file also gets 256
        // entries, and a file stored as 32-bit pixels keeps none, even if it contains a palette.
        EXPECT_EQ(picture.palette.size(), row->storedBits == 1   ? 2u
                                          : row->storedBits == 8 ? 256u
                                                                 : 0u);
        EXPECT_EQ(picture.IsOneBit(), row->fileBits == 1);
    }
    // The loop finds files without a row; this count finds rows without a file.
    EXPECT_EQ(files, std::size(kGoodFiles));
}

// Colours as the files hold them (checked against another decoder), red in the
// lowest byte: the same picture in every file, whatever the order of its palette.
struct PixelCase {
    // The name of a file in good/, without its folder.
    const char* name;
    int x;
    int y;
    std::uint32_t color;
};

// The colours that several rows of the table share. Green and blue are the two colours of
// pal1bg.bmp, which has neither black nor white in the rows below.
constexpr std::uint32_t kWhite = Rgba(0xFF, 0xFF, 0xFF);
constexpr std::uint32_t kBlack = Rgba(0, 0, 0);
constexpr std::uint32_t kGreen = Rgba(0x40, 0xFF, 0x40);
constexpr std::uint32_t kBlue = Rgba(0x40, 0x40, 0xFF);

// Pixels at the edges show mistakes in row order and row length. For a picture of 127 x 64, (126,
// 63) is the last pixel: in a one-bit row it is bit 6 of byte 15, since 126 = 15 * 8 + 6. The top
// right pixel of pal8topdown.bmp and pal8rle.bmp must be the same, although one stores its rows
// from the top and the other is compressed.
const PixelCase kPixels[] = {
    {"pal1.bmp", 0, 0, kWhite},
    {"pal1.bmp", 1, 10, kBlack},
    {"pal1.bmp", 2, 10, kWhite},
    {"pal1.bmp", 0, 63, kBlack},
    {"pal1.bmp", 126, 63, kBlack},
    {"pal1wb.bmp", 0, 0, kWhite},
    {"pal1wb.bmp", 1, 10, kBlack},
    {"pal1wb.bmp", 2, 10, kWhite},
    {"pal1wb.bmp", 126, 63, kBlack},
    {"pal1bg.bmp", 0, 0, kGreen},
    {"pal1bg.bmp", 1, 10, kBlue},
    {"pal1bg.bmp", 2, 10, kGreen},
    {"pal1bg.bmp", 126, 63, kBlue},
    {"rgb24.bmp", 0, 0, Rgba(0xFF, 0, 0)},
    {"rgb24.bmp", 126, 0, Rgba(0x9F, 0x9F, 0xBD)},
    {"rgb24.bmp", 0, 63, kBlack},
    {"rgb24.bmp", 20, 40, Rgba(0x5D, 0xA5, 0xA5)},
    {"pal8topdown.bmp", 126, 0, Rgba(0x99, 0xAA, 0xCC)},
    {"pal8rle.bmp", 126, 0, Rgba(0x99, 0xAA, 0xCC)},
    {"pal4rle.bmp", 126, 0, Rgba(0xFF, 0x80, 0xFF)},
    {"pal8os2.bmp", 126, 63, Rgba(0x66, 0x55, 0x66)},
};

TEST(BmpSuite, PixelsHaveTheColoursTheFileHolds)
{
    for (const PixelCase& c : kPixels) {
        // Several rows name the same file, so the trace includes the position as well.
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x) + ", " +
                     std::to_string(c.y));
        EXPECT_EQ(PixelRgba(LoadPicture(kBmp + "good/" + c.name), c.x, c.y), c.color);
    }
}

// A one-bit picture need not be black and white. If the palette were replaced by black and white,
// or one of its entries were lost and read as black, this test would find a black pixel.
TEST(BmpSuite, NoPixelOfABlueAndGreenPictureIsBlack)
{
    const Picture picture = LoadPicture(kBmp + "good/pal1bg.bmp");
    // The assertion ends the test at the first black pixel; otherwise a wrong palette could report
    // thousands of the 127 x 64 = 8128 pixels.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            ASSERT_NE(PixelRgba(picture, x, y), kBlack) << x << ", " << y;
}

// What each damaged or doubtful file gives: it loads (nullptr), or it is refused with
// this message after its name. Files the format allows but this program does not
// read are "unsupported"; files that break the format are "damaged".
struct OutcomeCase {
    // The name includes the folder, because pal1huffmsb.bmp exists in both bad/ and questionable/.
    const char* name;
    // The message without the path and the ": " that come before it, or nullptr if the file must
    // load.
    const char* refusal;
};

// A place in bad/ does not imply a refusal: several of those files must load. A change in the
// reader that accepts or refuses more files has to be matched here, and so does a change in the
// wording of a message, since the text is compared in full.
const OutcomeCase kOutcomes[] = {
    {"questionable/pal1huffmsb.bmp", "unsupported BMP file: OS/2 Huffman compression"},
    {"questionable/pal1p1.bmp", nullptr},
    {"questionable/pal2.bmp", "unsupported BMP file: 2 bits per pixel"},
    {"questionable/pal2color.bmp", "unsupported BMP file: 2 bits per pixel"},
    {"questionable/pal4rlecut.bmp", nullptr},
    {"questionable/pal4rletrns.bmp", nullptr},
    {"questionable/pal8offs.bmp", nullptr},
    {"questionable/pal8os2-hs.bmp", nullptr},
    {"questionable/pal8os2-sz.bmp", nullptr},
    {"questionable/pal8os2sp.bmp", nullptr},
    {"questionable/pal8os2v2-16.bmp", "unsupported BMP file: OS/2 2.x info header"},
    {"questionable/pal8os2v2-40sz.bmp", nullptr},
    {"questionable/pal8os2v2-sz.bmp", "unsupported BMP file: OS/2 2.x info header"},
    {"questionable/pal8os2v2.bmp", "unsupported BMP file: OS/2 2.x info header"},
    {"questionable/pal8oversizepal.bmp",
     "damaged BMP file: palette larger than the bit count allows"},
    {"questionable/pal8rlecut.bmp", nullptr},
    {"questionable/pal8rletrns.bmp", nullptr},
    {"questionable/rgb16-231.bmp", nullptr},
    {"questionable/rgb16-3103.bmp", nullptr},
    {"questionable/rgb16faketrns.bmp", nullptr},
    {"questionable/rgb24jpeg.bmp", "unsupported BMP file: JPEG compression"},
    {"questionable/rgb24largepal.bmp", nullptr},
    {"questionable/rgb24lprof.bmp", nullptr},
    {"questionable/rgb24png.bmp", "unsupported BMP file: PNG compression"},
    {"questionable/rgb24rle24.bmp", "unsupported BMP file: OS/2 RLE24 compression"},
    {"questionable/rgb32-111110.bmp", nullptr},
    {"questionable/rgb32-7187.bmp", nullptr},
    {"questionable/rgb32-xbgr.bmp", nullptr},
    {"questionable/rgb32fakealpha.bmp", nullptr},
    {"questionable/rgb32h52.bmp", nullptr},
    {"questionable/rgba16-1924.bmp", nullptr},
    {"questionable/rgba16-4444.bmp", nullptr},
    {"questionable/rgba16-5551.bmp", nullptr},
    {"questionable/rgba32-1.bmp", nullptr},
    {"questionable/rgba32-1010102.bmp", nullptr},
    {"questionable/rgba32-2.bmp", nullptr},
    {"questionable/rgba32-61754.bmp", nullptr},
    {"questionable/rgba32-81284.bmp", nullptr},
    {"questionable/rgba32abf.bmp", nullptr},
    {"questionable/rgba32h56.bmp", nullptr},
    {"questionable/rgba64.bmp", "unsupported BMP file: 64 bits per pixel"},
    {"bad/badbitcount.bmp", "damaged BMP file: invalid bit count 30000"},
    {"bad/badbitssize.bmp", nullptr},
    {"bad/baddens1.bmp", nullptr},
    {"bad/baddens2.bmp", nullptr},
    {"bad/badfilesize.bmp", nullptr},
    {"bad/badheadersize.bmp", "damaged BMP file: unknown info header size 66"},
    {"bad/badpalettesize.bmp", "damaged BMP file: palette larger than the bit count allows"},
    {"bad/badplanes.bmp", "damaged BMP file: number of planes is 30000, not 1"},
    {"bad/badrle.bmp", "damaged BMP file: RLE run goes past the edge of the picture"},
    {"bad/badrle4.bmp", "damaged BMP file: RLE run goes past the edge of the picture"},
    {"bad/badrle4bis.bmp", "damaged BMP file: RLE jump goes past the edge of the picture"},
    {"bad/badrle4ter.bmp", "damaged BMP file: RLE jump goes past the edge of the picture"},
    {"bad/badrlebis.bmp", "damaged BMP file: RLE jump goes past the edge of the picture"},
    {"bad/badrleter.bmp", "damaged BMP file: RLE jump goes past the edge of the picture"},
    {"bad/badwidth.bmp", "damaged BMP file: width -127 is not positive"},
    {"bad/pal1huffmsb.bmp", "unsupported BMP file: OS/2 Huffman compression"},
    {"bad/pal8badindex.bmp", nullptr},
    {"bad/reallybig.bmp", "picture is larger than 16384 x 16384 pixels"},
    {"bad/rgb16-880.bmp", "damaged BMP file: a bit field mask is zero"},
    {"bad/rletopdown.bmp", "damaged BMP file: top-down RLE picture"},
    {"bad/shortfile.bmp", "damaged BMP file: pixel data runs past the end of the file"},
};

TEST(BmpSuite, EveryBadOrQuestionableFileHasItsOutcome)
{
    std::size_t files = 0;
    // Each folder name ends in a slash, so that joined to the file name it gives the form used in
    // the table.
    for (const char* folder : {"bad/", "questionable/"}) {
        for (const auto& entry : std::filesystem::directory_iterator(kBmp + folder)) {
            const std::string name = folder + entry.path().filename().string();
            SCOPED_TRACE(name);
            const auto row = std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                                          [&](const OutcomeCase& c) { return name == c.name; });
            // A file without a row ends the test here, before row is read.
            ASSERT_NE(row, std::end(kOutcomes)) << "no row for this file";
            ++files;
            const std::string path = entry.path().string();
            if (row->refusal == nullptr) {
                const Picture picture = LoadPicture(path);
                // The files in these two folders that load share one size, so it is written here
                // and not in the table. A new file of another size would need a column for it.
                EXPECT_EQ(picture.width, 127);
                EXPECT_EQ(picture.height, 64);
                // The colour is not checked, because the table holds none for these files. The
                // call reads the bottom right pixel, so that the far end of the stored data and
                // its palette lookup are used at least once.
                PixelRgba(picture, picture.width - 1, picture.height - 1);
            } else {
                // The message begins with the path exactly as it was passed to LoadPicture, not
                // with the short name from the table.
                EXPECT_EQ(RefusalOf([&] { LoadPicture(path); }), path + ": " + row->refusal);
            }
        }
    }
    // As with the good files, this finds rows whose file is gone. It counts both folders together,
    // so it belongs after the outer loop.
    EXPECT_EQ(files, std::size(kOutcomes));
}

} // namespace
