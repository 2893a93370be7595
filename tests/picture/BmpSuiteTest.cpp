#include "platform/Exception.h"
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

const std::string kGood = LCDPAGE_TEST_DATA "/bmp/good/";

struct GoodFile {
    const char* name;
    int width;
    int height;
    TPixelFormat format;
};

const GoodFile kGoodFiles[] = {
    {"pal1.bmp", 127, 64, TPixelFormat::pf1bit},
    {"pal1bg.bmp", 127, 64, TPixelFormat::pf1bit},
    {"pal1wb.bmp", 127, 64, TPixelFormat::pf1bit},
    {"pal4.bmp", 127, 64, TPixelFormat::pf4bit},
    {"pal4gs.bmp", 127, 64, TPixelFormat::pf4bit},
    {"pal4rle.bmp", 127, 64, TPixelFormat::pf4bit},
    {"pal8-0.bmp", 127, 64, TPixelFormat::pf8bit},
    {"pal8.bmp", 127, 64, TPixelFormat::pf8bit},
    {"pal8gs.bmp", 127, 64, TPixelFormat::pf8bit},
    {"pal8nonsquare.bmp", 127, 32, TPixelFormat::pf8bit},
    {"pal8os2.bmp", 127, 64, TPixelFormat::pf8bit},
    {"pal8rle.bmp", 127, 64, TPixelFormat::pf8bit},
    {"pal8topdown.bmp", 127, 64, TPixelFormat::pf8bit},
    {"pal8v4.bmp", 127, 64, TPixelFormat::pf8bit},
    {"pal8v5.bmp", 127, 64, TPixelFormat::pf8bit},
    {"pal8w124.bmp", 124, 61, TPixelFormat::pf8bit},
    {"pal8w125.bmp", 125, 62, TPixelFormat::pf8bit},
    {"pal8w126.bmp", 126, 63, TPixelFormat::pf8bit},
    {"rgb16-565.bmp", 127, 64, TPixelFormat::pf16bit},
    {"rgb16-565pal.bmp", 127, 64, TPixelFormat::pf16bit},
    {"rgb16.bmp", 127, 64, TPixelFormat::pf15bit},
    {"rgb16bfdef.bmp", 127, 64, TPixelFormat::pf15bit},
    {"rgb24.bmp", 127, 64, TPixelFormat::pf24bit},
    {"rgb24pal.bmp", 127, 64, TPixelFormat::pf24bit},
    {"rgb32.bmp", 127, 64, TPixelFormat::pf32bit},
    {"rgb32bf.bmp", 127, 64, TPixelFormat::pf32bit},
    {"rgb32bfdef.bmp", 127, 64, TPixelFormat::pf32bit},
};

// Every file of the folder must have its row, so that a file added later is checked too.
TEST(BmpSuite, EveryGoodFileLoadsWithItsSizeAndPixelFormat)
{
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kGood)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto row = std::find_if(std::begin(kGoodFiles), std::end(kGoodFiles),
                                      [&](const GoodFile& file) { return name == file.name; });
        ASSERT_NE(row, std::end(kGoodFiles)) << "no row for this file";
        ++files;
        TBitmap bitmap;
        bitmap.LoadFromFile(entry.path().string());
        EXPECT_EQ(bitmap.Width(), row->width);
        EXPECT_EQ(bitmap.Height(), row->height);
        EXPECT_EQ(bitmap.PixelFormat(), row->format);
    }
    EXPECT_EQ(files, std::size(kGoodFiles));
}

// Colours as the files hold them (checked against another decoder), red in the
// lowest byte: the same picture in every file, whatever the order of its palette.
struct PixelCase {
    const char* name;
    int x;
    int y;
    std::uint32_t color;
};

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kGreen = 0x40FF40; // red 0x40, green 0xFF, blue 0x40
constexpr std::uint32_t kBlue = 0xFF4040;  // red 0x40, green 0x40, blue 0xFF

const PixelCase kPixels[] = {
    {"pal1.bmp", 0, 0, kWhite},         {"pal1.bmp", 1, 10, kBlack},
    {"pal1.bmp", 2, 10, kWhite},        {"pal1.bmp", 0, 63, kBlack},
    {"pal1.bmp", 126, 63, kBlack},      {"pal1wb.bmp", 0, 0, kWhite},
    {"pal1wb.bmp", 1, 10, kBlack},      {"pal1wb.bmp", 2, 10, kWhite},
    {"pal1wb.bmp", 126, 63, kBlack},    {"pal1bg.bmp", 0, 0, kGreen},
    {"pal1bg.bmp", 1, 10, kBlue},       {"pal1bg.bmp", 2, 10, kGreen},
    {"pal1bg.bmp", 126, 63, kBlue},     {"rgb24.bmp", 0, 0, 0x0000FF},
    {"rgb24.bmp", 126, 0, 0xBD9F9F},    {"rgb24.bmp", 0, 63, kBlack},
    {"rgb24.bmp", 20, 40, 0xA5A55D},    {"pal8topdown.bmp", 126, 0, 0xCCAA99},
    {"pal8rle.bmp", 126, 0, 0xCCAA99},  {"pal4rle.bmp", 126, 0, 0xFF80FF},
    {"pal8os2.bmp", 126, 63, 0x665566},
};

TEST(BmpSuite, PixelsReportTheColoursTheFileHolds)
{
    for (const PixelCase& c : kPixels) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x) + ", " +
                     std::to_string(c.y));
        TBitmap bitmap;
        bitmap.LoadFromFile(kGood + c.name);
        EXPECT_EQ(bitmap.Canvas().Pixel(c.x, c.y), c.color);
    }
}

TEST(BmpSuite, NoPixelOfABlueAndGreenPictureIsBlack)
{
    TBitmap bitmap;
    bitmap.LoadFromFile(kGood + "pal1bg.bmp");
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            ASSERT_NE(bitmap.Canvas().Pixel(x, y), kBlack) << x << ", " << y;
}

// Damaged files and those of kinds this program does not read: each is refused with
// a message naming it, or loads; none crashes.
TEST(BmpSuite, BadFilesAreRefusedWithAMessageOrLoad)
{
    std::size_t files = 0;
    for (const char* folder : {"/bmp/bad/", "/bmp/questionable/"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(LCDPAGE_TEST_DATA) + folder)) {
            const std::string name = entry.path().string();
            SCOPED_TRACE(name);
            ++files;
            TBitmap bitmap;
            try {
                bitmap.LoadFromFile(name);
                EXPECT_GT(bitmap.Width(), 0);
                EXPECT_GT(bitmap.Height(), 0);
                bitmap.Canvas().Pixel(bitmap.Width() - 1, bitmap.Height() - 1);
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message().rfind(name + ": ", 0), 0u) << e.Message();
                EXPECT_GT(e.Message().size(), name.size() + 2);
            }
        }
    }
    EXPECT_GT(files, 0u);
}

} // namespace
