#include "sources/picture/JpegReader.h"
#include "base/Exception.h"
#include "tests/support/JpegFrame.h"
#include "tests/support/Refusal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kJpeg = LCDPAGE_TEST_DATA "/jpeg/";

Bytes FileBytes(const std::string& name)
{
    std::ifstream in(kJpeg + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Refusal(const Bytes& file)
{
    return RefusalOf([&] { ReadJpegFile(file, "t.jpg"); });
}

// JPEG is lossy: an area of one colour comes back within a few steps of it, away from
// the two columns on either side of an edge, where the colours' sampling blends them.
bool Near(std::uint32_t rgba, std::uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>(rgba >> shift & 0xFF);
        const int b = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - b) > 3)
            return false;
    }
    return true;
}

struct JpegCase {
    const char* name;
    int width;
    int height;
    int fileBits;
    std::uint32_t left;
    std::uint32_t right;
};

TEST(JpegReader, APictureReadsAsOpaqueColoursOfItsSize)
{
    const JpegCase cases[] = {
        {"grey.jpg", 16, 8, 8, Rgba(0, 0, 0), Rgba(255, 255, 255)},
        {"colour.jpg", 32, 16, 24, Rgba(200, 30, 40), Rgba(20, 60, 220)},
        {"progressive.jpg", 32, 16, 24, Rgba(200, 30, 40), Rgba(20, 60, 220)},
        // Arithmetic coding: fewer bytes than the picture has 8 x 8 blocks.
        {"arithmetic.jpg", 512, 256, 8, Rgba(0, 0, 0), Rgba(255, 255, 255)},
    };
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = ReadJpegFile(FileBytes(c.name), c.name);
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        // A grey file stays grey: one index a pixel into a grey ramp.
        EXPECT_EQ(picture.storedBits, c.fileBits == 8 ? 8 : 32);
        EXPECT_FALSE(picture.IsOneBit());
        EXPECT_EQ(picture.fileBits, c.fileBits);
        for (std::int32_t y = 0; y < c.height; ++y) {
            for (std::int32_t x = 0; x < c.width; ++x) {
                if (x >= c.width / 2 - 2 && x < c.width / 2 + 2)
                    continue;
                const std::uint32_t pixel = PixelRgba(picture, x, y);
                ASSERT_TRUE(Near(pixel, x < c.width / 2 ? c.left : c.right))
                    << x << ", " << y << ": " << std::hex << pixel;
            }
        }
    }
}

// Spoils one byte of a file.
Bytes WithByte(Bytes file, std::size_t at, std::uint8_t value)
{
    file[at] = value;
    return file;
}

// Where the first scan's entropy-coded data starts: after the SOS marker's segment.
std::size_t ScanData(const Bytes& file)
{
    for (std::size_t at = 2; at + 4 <= file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == 0xDA)
            return at + 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
    return 0;
}

struct RefusalCase {
    const char* name;
    Bytes file;
    std::string message;
};

TEST(JpegReader, DamagedAndUnsupportedFilesAreRefusedByName)
{
    const Bytes colour = FileBytes("colour.jpg");
    const RefusalCase cases[] = {
        {"empty", {}, "t.jpg: damaged JPEG file: the file is empty"},
        {"a PNG file", FileBytes("../png/suite/basn0g01.png"),
         "t.jpg: not a JPEG file (no JPEG start marker)"},
        {"too tall", WithFrameSize(colour, 32, 16385),
         "t.jpg: picture is larger than 16384 x 16384 pixels"},
        {"height of 0", WithFrameSize(colour, 32, 0),
         "t.jpg: unsupported JPEG file: a height given after the pixel data (DNL marker)"},
        {"width of 0", WithFrameSize(colour, 0, 16), "t.jpg: damaged JPEG file: a width of 0"},
        {"65535 x 65535", WithFrameSize(colour, 65535, 65535),
         "t.jpg: picture is larger than 16384 x 16384 pixels"},
        {"a marker inside the pixel data", WithByte(colour, ScanData(colour), 0xFF),
         "t.jpg: damaged JPEG file: corrupt JPEG data: premature end of data segment"},
        {"a code that no table has", WithByte(colour, ScanData(colour), 0x55),
         "t.jpg: damaged JPEG file: corrupt JPEG data: bad Huffman code"},
        {"CMYK", FileBytes("cmyk.jpg"), "t.jpg: unsupported JPEG file: CMYK colour"},
        {"end marker replaced", WithByte(colour, colour.size() - 1, 0x00),
         "t.jpg: damaged JPEG file: the file ends before the picture does"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(c.file), c.message);
    }
}

// The library would take the end of the file for an end marker and make up the
// missing rows or read the missing tables as garbage; the reader refuses a cut file
// for being cut, wherever the cut is.
TEST(JpegReader, EveryPrefixOfAFileIsRefusedAsCut)
{
    for (const char* name : {"grey.jpg", "colour.jpg", "progressive.jpg", "arithmetic.jpg"}) {
        const Bytes file = FileBytes(name);
        ASSERT_EQ(Refusal(file), "(loaded)");
        for (std::size_t size = 0; size < file.size(); ++size) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(size));
            const std::string cause = size == 0  ? "the file is empty"
                                      : size < 3 ? "the file ends inside its start marker"
                                                 : "the file ends before the picture does";
            EXPECT_EQ(Refusal(Bytes(file.begin(), file.begin() + size)),
                      "t.jpg: damaged JPEG file: " + cause);
        }
    }
}

} // namespace
