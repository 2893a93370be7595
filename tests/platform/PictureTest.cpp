#include "base/Exception.h"
#include "output/AvrSource.h"
#include "platform/Graphics.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Bytes.h"
#include "tests/support/GifWriter.h"
#include "tests/support/PngWriter.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestFolder.h"

#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::StartsWith;

const std::string kGood = LCDPAGE_TEST_DATA "/bmp/good/";

std::string Refusal(TPicture& picture, const std::string& fileName)
{
    return RefusalOf([&] { picture.LoadFromFile(fileName); });
}

const std::string kPictures = LCDPAGE_TEST_DATA "/picture/";

void WriteFile(const std::string& path, const Bytes& bytes)
{
    OneBitBmp::WriteBytes(path, bytes);
}

class PictureTest : public testing::Test {
protected:
    PictureTest()
    {
        picture.OnChange = [this] { ++changes; };
    }

    TestFolder folder;
    TPicture picture;
    int changes = 0;
};

struct KindCase {
    const char* source;
    const char* fileName;
    const char* kind;
    int width;
    int height;
};

// Icons as ImageMagick writes them (two sizes, 32-bit DIBs) and with a PNG entry;
// metafiles of 2 x 1 and 1.5 x 1 inch.
TEST_F(PictureTest, ExtensionPicksTheKindInAnyCase)
{
    const KindCase cases[] = {
        {"bmp/good/pal1.bmp", "a.bmp", "bitmap", 127, 64},
        {"bmp/good/rgb24.bmp", "b.BMP", "bitmap", 127, 64},
        {"picture/two-sizes.ico", "c.Ico", "icon", 32, 32},
        {"picture/png-entry.ico", "d.ico", "icon", 64, 64},
        {"picture/drawing.emf", "e.EMF", "metafile", 192, 96},
        {"picture/drawing.wmf", "f.wmf", "metafile", 144, 96},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        std::filesystem::copy_file(std::string(LCDPAGE_TEST_DATA "/") + c.source,
                                   folder.File(c.fileName));
        changes = 0;
        picture.LoadFromFile(folder.File(c.fileName));
        EXPECT_EQ(changes, 1);
        const TGraphic* graphic = picture.Graphic();
        const std::string kind = dynamic_cast<const TBitmap*>(graphic)     ? "bitmap"
                                 : dynamic_cast<const TIcon*>(graphic)     ? "icon"
                                 : dynamic_cast<const TMetafile*>(graphic) ? "metafile"
                                                                           : "none";
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(graphic->Width(), c.width);
        EXPECT_EQ(graphic->Height(), c.height);
        EXPECT_EQ(graphic->PreviewImage(105, 105).size(),
                  QSize(std::min(c.width, 105), std::min(c.height, 105)));
    }
}

TEST_F(PictureTest, UnknownExtensionIsNamed)
{
    OneBitBmp{{"#."}}.Write(folder.File("picture.tga"));
    EXPECT_EQ(
        Refusal(picture, folder.File("picture.tga")),
        folder.File("picture.tga") + ": unknown picture file extension \".tga\" (it reads " +
            ".bmp, .ico, .emf, .wmf, .png, .jpg, .jpeg, .pbm, .pgm, .ppm, .pnm, .xbm or .gif)");
    OneBitBmp{{"#."}}.Write(folder.File("picture"));
    EXPECT_EQ(Refusal(picture, folder.File("picture")),
              folder.File("picture") + ": no file extension to tell the kind of picture (.bmp, "
                                       ".ico, .emf, .wmf, .png, .jpg, .jpeg, .pbm, .pgm, .ppm, "
                                       ".pnm, .xbm or .gif)");
    EXPECT_EQ(picture.Graphic(), nullptr);
}

TEST_F(PictureTest, FailedLoadKeepsThePreviousPicture)
{
    const OneBitBmp good{{"#..", "..."}};
    good.Write(folder.File("good.bmp"));
    WriteFile(folder.File("bad.bmp"), Prefix(good.Bytes(), good.Bytes().size() - 1));
    picture.LoadFromFile(folder.File("good.bmp"));
    const TGraphic* before = picture.Graphic();

    for (const char* name : {"bad.bmp", "missing.bmp", "bad.ico", "bad.emf"}) {
        SCOPED_TRACE(name);
        WriteFile(folder.File("bad.ico"), Bytes(10, 0));
        WriteFile(folder.File("bad.emf"), Bytes(10, 0));
        EXPECT_THAT(Refusal(picture, folder.File(name)), StartsWith(folder.File(name) + ": "));
        EXPECT_EQ(picture.Graphic(), before);
        EXPECT_EQ(picture.Graphic()->Width(), 3);
    }
    EXPECT_EQ(changes, 1);
}

TEST_F(PictureTest, BitmapFormReplacesIconsAndMetafilesByAnEmptyBitmap)
{
    for (const char* name : {"two-sizes.ico", "png-entry.ico", "drawing.emf", "drawing.wmf"}) {
        SCOPED_TRACE(name);
        picture.LoadFromFile(kPictures + name);
        changes = 0;
        TBitmap& bitmap = picture.Bitmap();
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(picture.Graphic(), &bitmap);
        EXPECT_EQ(bitmap.Width(), 0);
        EXPECT_EQ(bitmap.Height(), 0);
        EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
        EXPECT_TRUE(bitmap.PreviewImage(105, 105).isNull());
        EXPECT_FALSE(BitmapPicture(bitmap).IsMonochrome());
    }
}

TEST_F(PictureTest, BitmapFormOfABitmapIsThatBitmap)
{
    OneBitBmp{{"#."}}.Write(folder.File("a.bmp"));
    picture.LoadFromFile(folder.File("a.bmp"));
    changes = 0;
    EXPECT_EQ(&picture.Bitmap(), picture.Graphic());
    EXPECT_EQ(picture.Bitmap().Width(), 2);
    EXPECT_EQ(changes, 0);
}

TEST_F(PictureTest, BitmapFormOfAnEmptyPictureIsAnEmptyBitmap)
{
    TBitmap& bitmap = picture.Bitmap();
    EXPECT_EQ(picture.Graphic(), &bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(changes, 1);
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The whole way from a file to source text: the 3 x 8 logo of the README.
TEST_F(PictureTest, OneBitFileConvertsThroughItsBitmapForm)
{
    OneBitBmp{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}}.Write(
        folder.File("logo.bmp"));
    picture.LoadFromFile(folder.File("logo.bmp"));
    std::string text;
    GenerateSource(BitmapPicture(picture.Bitmap()), "logo.bmp",
                   [&](const std::string& line) { text += line + "\n"; });
    EXPECT_EQ(text, ReadText(LCDPAGE_TEST_DATA "/golden/logo-3x8.c"));
}

// The converter takes a GIF or PNG of a longer table by the colours its pixels use; the
// window keeps to pictures of one bit a pixel.
TEST_F(PictureTest, ColourAndPalettePicturesLoadButAreNotMonochrome)
{
    gif_writer::Frame frame;
    frame.width = 2;
    frame.height = 1;
    frame.pixels = {0, 1};
    WriteFile(
        folder.File("four.gif"),
        gif_writer::Encode({2, 1, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}}, 0, {frame}}));
    WriteFile(folder.File("four.png"),
              png_writer::Write(png_writer::Png(
                  2, 1, 2, 3, {{0x10}}, {{"PLTE", {0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0}}})));
    for (const std::string& file :
         {kGood + "rgb24.bmp", folder.File("four.gif"), folder.File("four.png")}) {
        SCOPED_TRACE(file);
        picture.LoadFromFile(file);
        EXPECT_NE(picture.Bitmap().PixelFormat(), TPixelFormat::pf1bit);
        EXPECT_FALSE(BitmapPicture(picture.Bitmap()).IsMonochrome());
        try {
            GenerateSource(BitmapPicture(picture.Bitmap()), "picture", [](const std::string&) {});
            FAIL() << "a picture that is not one-bit was converted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Only monochrome images can be processed");
        }
    }
}

TEST_F(PictureTest, PaletteColoursReachThePixelQuery)
{
    // Palette entry 0 dark blue, entry 1 white: no pixel is black.
    OneBitBmp{{"#.", ".#"}, 0x800000, 0xFFFFFF}.Write(folder.File("blue.bmp"));
    TBitmap bitmap;
    bitmap.LoadFromFile(folder.File("blue.bmp"));
    const BitmapPicture adapter(bitmap);
    EXPECT_TRUE(adapter.IsMonochrome());
    EXPECT_EQ(adapter.PixelColor(0, 0), 0xFFFFFFu);
    EXPECT_EQ(adapter.PixelColor(1, 0), 0x800000u);
    EXPECT_EQ(adapter.PixelColor(0, 1), 0x800000u);
    EXPECT_EQ(adapter.PixelColor(1, 1), 0xFFFFFFu);
}

TEST_F(PictureTest, PreviewIsTheTopLeftPart)
{
    std::vector<std::string> rows(20, std::string(30, '.'));
    rows[0][0] = '#';
    rows[3][7] = '#';
    rows[19][29] = '#';
    OneBitBmp{rows}.Write(folder.File("wide.bmp"));
    TBitmap bitmap;
    bitmap.LoadFromFile(folder.File("wide.bmp"));

    const QImage part = bitmap.PreviewImage(8, 4);
    ASSERT_EQ(part.size(), QSize(8, 4));
    EXPECT_EQ(part.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(part.pixel(7, 3), qRgb(0, 0, 0));
    EXPECT_EQ(part.pixel(1, 0), qRgb(255, 255, 255));

    const QImage whole = bitmap.PreviewImage(105, 105);
    ASSERT_EQ(whole.size(), QSize(30, 20));
    EXPECT_EQ(whole.pixel(29, 19), qRgb(0, 0, 0));
}

TEST_F(PictureTest, PreviewShowsRedAsRed)
{
    TBitmap bitmap;
    bitmap.LoadFromFile(kGood + "rgb24.bmp");
    EXPECT_EQ(bitmap.PreviewImage(1, 1).pixel(0, 0), qRgb(255, 0, 0));
}

} // namespace
