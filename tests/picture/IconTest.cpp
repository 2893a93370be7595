#include "platform/Exception.h"
#include "platform/Graphics.h"
#include "platform/IconReader.h"
#include "tests/platform/Bytes.h"
#include "tests/platform/TestFolder.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Refusal.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::string_view kName = "crafted.ico";

// A one-bit DIB as an icon holds it: the height counts the colour rows and the mask.
// In `rows` '#' takes palette entry 1; in `mask` 'x' marks a transparent pixel.
Bytes OneBitDib(const std::vector<std::string>& rows, std::uint32_t color0, std::uint32_t color1,
                const std::vector<std::string>& mask)
{
    const std::size_t width = rows[0].size();
    const std::size_t rowBytes = (width + 31) / 32 * 4;
    Bytes bytes;
    Append32(bytes, 40);
    Append32(bytes, static_cast<std::uint32_t>(width));
    Append32(bytes, static_cast<std::uint32_t>(2 * rows.size()));
    Append16(bytes, 1);
    Append16(bytes, 1);
    bytes.resize(40, 0);
    for (std::uint32_t color : {color0, color1})
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                      static_cast<std::uint8_t>(color), 0});
    for (const auto* plane : {&rows, &mask}) {
        for (std::size_t row = plane->size(); row-- > 0;) {
            Bytes line(rowBytes, 0);
            for (std::size_t x = 0; x < width; ++x)
                if ((*plane)[row][x] == '#' || (*plane)[row][x] == 'x')
                    line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            bytes.insert(bytes.end(), line.begin(), line.end());
        }
    }
    return bytes;
}

// A 32-bit DIB of one row, blue, green, red and alpha per pixel, with an empty AND mask.
Bytes Dib32(const std::vector<std::uint32_t>& argb)
{
    Bytes bytes;
    Append32(bytes, 40);
    Append32(bytes, static_cast<std::uint32_t>(argb.size()));
    Append32(bytes, 2);
    Append16(bytes, 1);
    Append16(bytes, 32);
    bytes.resize(40, 0);
    for (std::uint32_t pixel : argb)
        Append32(bytes, pixel);
    bytes.resize(bytes.size() + (argb.size() + 31) / 32 * 4, 0);
    return bytes;
}

Bytes Png(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(buffer.data().begin(), buffer.data().end());
}

struct Entry {
    std::uint8_t width;
    std::uint8_t height;
    Bytes data;
};

Bytes IconFile(const std::vector<Entry>& entries)
{
    Bytes bytes;
    Append16(bytes, 0);
    Append16(bytes, 1);
    Append16(bytes, static_cast<std::uint32_t>(entries.size()));
    std::size_t offset = 6 + 16 * entries.size();
    for (const Entry& entry : entries) {
        bytes.insert(bytes.end(), {entry.width, entry.height, 0, 0});
        Append16(bytes, 1);
        Append16(bytes, 1);
        Append32(bytes, static_cast<std::uint32_t>(entry.data.size()));
        Append32(bytes, static_cast<std::uint32_t>(offset));
        offset += entry.data.size();
    }
    for (const Entry& entry : entries)
        bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
    return bytes;
}

const std::vector<std::string> kSquare(4, "####");
const std::vector<std::string> kOpaque(4, "....");
const Bytes kSmallDib = OneBitDib(kSquare, 0xFFFFFF, 0x000000, kOpaque);

class IconTest : public testing::Test {
protected:
    QImage Load(const Bytes& file)
    {
        OneBitBmp::WriteBytes(folder.File("icon.ico"), file);
        icon.LoadFromFile(folder.File("icon.ico"));
        return icon.PreviewImage(105, 105);
    }

    TestFolder folder;
    TIcon icon;
};

TEST_F(IconTest, ShowsTheLargestEntry)
{
    const Bytes large = OneBitDib({"#.#.#.", "......", "......", "......", "......", ".....#"},
                                  0x0000FF, 0xFF0000, std::vector<std::string>(6, "......"));
    const QImage image = Load(IconFile({{4, 4, kSmallDib}, {6, 6, large}, {5, 5, kSmallDib}}));
    EXPECT_EQ(icon.Width(), 6);
    EXPECT_EQ(icon.Height(), 6);
    ASSERT_EQ(image.size(), QSize(6, 6));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 255));
}

TEST_F(IconTest, AndMaskMakesPixelsTransparent)
{
    const QImage image = Load(IconFile(
        {{4, 4, OneBitDib(kSquare, 0xFFFFFF, 0x000000, {"x...", "....", "....", "...x"})}}));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(3, 3)), 0);
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

TEST_F(IconTest, AlphaOfA32BitImageMakesPixelsTransparent)
{
    const QImage image = Load(IconFile({{3, 1, Dib32({0x00FF0000, 0xFF00FF00, 0x800000FF})}}));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 255));

    // No pixel uses the fourth byte: the image is opaque.
    const QImage opaque = Load(IconFile({{2, 1, Dib32({0x00FF0000, 0x0000FF00})}}));
    EXPECT_EQ(opaque.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(opaque.pixel(1, 0), qRgb(0, 255, 0));
}

TEST_F(IconTest, PngEntryIsDecoded)
{
    QImage picture(7, 3, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 128, 0));
    picture.setPixel(6, 2, qRgb(255, 0, 0));
    const QImage image = Load(IconFile({{4, 4, kSmallDib}, {0, 0, Png(picture)}}));
    EXPECT_EQ(icon.Width(), 7);
    EXPECT_EQ(icon.Height(), 3);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 128, 0));
    EXPECT_EQ(image.pixel(6, 2), qRgb(255, 0, 0));
    EXPECT_EQ(icon.PreviewImage(2, 2).size(), QSize(2, 2));
}

TEST_F(IconTest, UndecodablePngIsRefused)
{
    Bytes png = Png(QImage(2, 2, QImage::Format_ARGB32));
    png.resize(40);
    const std::string name = folder.File("icon.ico");
    try {
        Load(IconFile({{0, 0, png}}));
        FAIL() << "a cut PNG entry loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), name + ": damaged icon file: its PNG image cannot be decoded");
    }
}

std::string Refusal(const Bytes& file)
{
    return RefusalOf([&] { ReadIconFile(file, kName); });
}

struct RefusalCase {
    const char* name;
    Bytes file;
    const char* message;
};

TEST(IconReader, DamagedDirectoriesAndEntriesAreRefused)
{
    const Bytes good = IconFile({{4, 4, kSmallDib}});
    Bytes pngHeader = Png(QImage(2, 2, QImage::Format_ARGB32));
    Put32(pngHeader, 16, 0x00500000); // width 20480, big-endian
    const RefusalCase cases[] = {
        {"a BMP file", OneBitBmp{{"#"}}.Bytes(), "not an icon file (no icon directory)"},
        {"a cursor", With16(good, 2, 2), "not an icon file (no icon directory)"},
        {"no entries", With16(good, 4, 0), "damaged icon file: the icon directory has no entries"},
        {"more entries than the file holds", With16(good, 4, 200),
         "damaged icon file: the icon directory runs past the end of the file"},
        {"entry past the end", With32(good, 6 + 12, 5000),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"entry longer than the file", With32(good, 6 + 8, 0xFFFFFFFF),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"empty entry", With32(good, 6 + 8, 0),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"entry inside the directory", With32(good, 6 + 12, 2),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"AND mask cut off", Prefix(good, good.size() - 1),
         "damaged icon file: icon entry 1 lies outside the file"},
        {"entry without its AND mask", IconFile({{4, 4, Prefix(kSmallDib, kSmallDib.size() - 16)}}),
         "damaged icon file: AND mask runs past the end of the image"},
        {"colour rows cut off", IconFile({{4, 4, Prefix(kSmallDib, 50)}}),
         "damaged icon file: pixel data runs past the end of the file"},
        {"odd DIB header", IconFile({{4, 4, With32(kSmallDib, 0, 41)}}),
         "damaged icon file: unknown info header size 41"},
        {"top-down DIB", IconFile({{4, 4, With32(kSmallDib, 8, static_cast<std::uint32_t>(-8))}}),
         "damaged icon file: top-down icon image"},
        {"huge DIB", IconFile({{4, 4, With32(kSmallDib, 4, 20000)}}),
         "picture is larger than 16384 x 16384 pixels"},
        {"huge PNG", IconFile({{0, 0, pngHeader}}), "picture is larger than 16384 x 16384 pixels"},
        {"PNG without its header", IconFile({{0, 0, Prefix(pngHeader, 20)}}),
         "damaged icon file: PNG image without its header"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(c.file), std::string(kName) + ": " + c.message);
    }
}

} // namespace
