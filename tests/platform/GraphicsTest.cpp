#include "platform/Graphics.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Bytes.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string kData = LCDPAGE_TEST_DATA;

TEST(Graphics, PixelFormatFollowsTheFilesDepth)
{
    const struct {
        const char* file;
        TPixelFormat format;
    } cases[] = {
        {"/bmp/good/pal1.bmp", TPixelFormat::pf1bit},
        {"/bmp/good/pal4rle.bmp", TPixelFormat::pf4bit},
        {"/bmp/good/pal8.bmp", TPixelFormat::pf8bit},
        {"/bmp/good/rgb16.bmp", TPixelFormat::pf16bit},
        {"/bmp/good/rgb24.bmp", TPixelFormat::pf24bit},
        {"/bmp/good/rgb32bf.bmp", TPixelFormat::pf32bit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TBitmap bitmap;
        bitmap.LoadFromFile(kData + c.file);
        EXPECT_EQ(bitmap.PixelFormat(), c.format);
        EXPECT_EQ(BitmapPicture(bitmap).IsMonochrome(), c.format == TPixelFormat::pf1bit);
    }
}

// The conversion reads a one-bit bitmap eight pixels at a time from its packed rows.
TEST(Graphics, OneBitBitmapHandsOutItsPackedRows)
{
    TestFolder folder;
    OneBitBmp{{"#........", ".#......#"}, 0x800000, 0xFFFFFF}.Write(folder.File("a.bmp"));
    TBitmap bitmap;
    bitmap.LoadFromFile(folder.File("a.bmp"));
    const PictureBitmap::PackedRows packed = BitmapPicture(bitmap).Packed();
    ASSERT_NE(packed.rows, nullptr);
    ASSERT_EQ(packed.stride, 2u);
    const std::uint8_t expected[] = {0x80, 0x00, 0x40, 0x80};
    EXPECT_EQ(std::memcmp(packed.rows, expected, sizeof expected), 0);
    EXPECT_EQ(packed.colors[0], 0x800000u);
    EXPECT_EQ(packed.colors[1], 0xFFFFFFu);

    TBitmap colour;
    colour.LoadFromFile(kData + "/bmp/good/rgb24.bmp");
    EXPECT_EQ(BitmapPicture(colour).Packed().rows, nullptr);
    EXPECT_EQ(BitmapPicture(TBitmap()).Packed().rows, nullptr);
}

// An icon of one 2 x 1 entry of 32 bits: a transparent pixel, then an opaque red one.
Bytes TwoPixelIcon()
{
    Bytes bytes(6 + 16 + 40, 0);
    Put16(bytes, 2, 1);
    Put16(bytes, 4, 1);
    bytes[6] = 2;
    bytes[7] = 1;
    Put32(bytes, 6 + 8, 40 + 8 + 4);
    Put32(bytes, 6 + 12, 22);
    Put32(bytes, 22, 40);
    Put32(bytes, 22 + 4, 2);
    Put32(bytes, 22 + 8, 2);
    Put16(bytes, 22 + 12, 1);
    Put16(bytes, 22 + 14, 32);
    Append32(bytes, 0x00FFFFFF);
    Append32(bytes, 0xFFFF0000);
    Append32(bytes, 0);
    return bytes;
}

TEST(Graphics, IconPreviewIsTransparentWhereMasked)
{
    TestFolder folder;
    OneBitBmp::WriteBytes(folder.File("icon.ico"), TwoPixelIcon());
    TIcon icon;
    icon.LoadFromFile(folder.File("icon.ico"));
    const QImage image = icon.PreviewImage(105, 105);
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 0));
}

TEST(Graphics, MetafilePreviewCoversTheTopLeftOfItsArea)
{
    TMetafile metafile;
    metafile.LoadFromFile(kData + "/picture/drawing.emf");
    EXPECT_EQ(metafile.Width(), 192);
    EXPECT_EQ(metafile.Height(), 96);
    EXPECT_EQ(metafile.PreviewImage(105, 105).size(), QSize(105, 96));
}

// The icon's PNG entry is decoded by the program's own reader, not by Qt.
TEST(Graphics, IconWithAPngEntryShowsItsImage)
{
    TIcon icon;
    icon.LoadFromFile(kData + "/picture/png-entry.ico");
    EXPECT_EQ(icon.Width(), 64);
    EXPECT_EQ(icon.Height(), 64);
    EXPECT_EQ(icon.PreviewImage(105, 105).size(), QSize(64, 64));
    EXPECT_EQ(icon.PreviewImage(2, 2).size(), QSize(2, 2));
}

} // namespace
