/*
 * Checks ReadPnmFile on the six PBM, PGM and PPM forms, P1 to P6, plain and raw, written out as
 * string literals. Load turns such a string into bytes and reads it, and both the pixel checks and
 * Refusal go through it, so messages start with "t.pnm: ". The accepted files settle bit order,
 * scaling and where raw data starts; the refused ones settle the messages and that a cut file
 * gives no picture. Literals with bytes of raw data are often given a length, because a zero byte
 * would otherwise end the string.
 */
#include "sources/picture/PnmReader.h"
#include "base/Exception.h"
#include "tests/support/Refusal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::StartsWith;

using Bytes = std::vector<std::uint8_t>;

Bytes FileOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Picture Load(const std::string& text)
{
    return ReadPnmFile(FileOf(text), "t.pnm");
}

std::string Refusal(const std::string& text)
{
    // Gives "(loaded)" when the text is accepted.
    return RefusalOf([&] { Load(text); });
}

// Lists the pixels row by row from the top left, through PixelRgba, so the expected lists do not
// depend on how the picture stores them.
std::vector<std::uint32_t> PixelsOf(const Picture& picture)
{
    std::vector<std::uint32_t> pixels;
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x)
            pixels.push_back(PixelRgba(picture, x, y));
    return pixels;
}

constexpr std::uint32_t kWhite = Rgba(255, 255, 255);
constexpr std::uint32_t kBlack = Rgba(0, 0, 0);

// Both bitmap forms: one bit per pixel, 1 black; rows padded to a byte in the raw form,
// and the picture's unused bits 0 whatever the file holds there.
TEST(PnmReader, ABitmapIsOneBitWithABlackOneBit)
{
    // Both files hold the same picture. The plain one shows that digits may stand apart or
    // together, and that a row need not be a line of text. In the raw one, the last 6 bits of 0x7F
    // and 0xBF are padding set to 1, which must be cleared.
    const std::string files[] = {
        "P1\n# a comment\n10 2\n1 0 1 1 0 0 1 1 0 1\n0000000010\n",
        std::string("P4 10 2\n\xB3\x7F\x00\xBF", 12),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Picture picture = Load(file);
        EXPECT_TRUE(picture.IsOneBit());
        EXPECT_EQ(picture.fileBits, 1);
        // White comes first: the file's bits are kept as they are, and the palette is what makes a
        // 1 black.
        EXPECT_THAT(picture.palette, ElementsAre(kWhite, kBlack));
        EXPECT_THAT(picture.pixels, ElementsAre(0b1011'0011, 0b0100'0000, 0, 0b1000'0000));
    }
}

// (v * 255 + maxval / 2) / maxval for every maxval, plain and raw, 1 and 2 bytes.
struct SampleCase {
    const char* name;
    std::string file;
    int fileBits;
    std::vector<std::uint32_t> pixels;
};

TEST(PnmReader, SamplesAreScaledToEightBitsByTheirMaxval)
{
    // With maxval 3, a 1 gives (255 + 1) / 3 = 85. With maxval 1000, a 2 gives (510 + 500) / 1000
    // = 1, and a 1 gives 755 / 1000 = 0. The raw sample 0x0080 is 128 of 65535 and gives 0; read
    // in the wrong byte order it would give 128. The file's bits per pixel follow from the sample
    // size and the number of channels: maxval 3 still counts as 8, maxval 1000 as 16, and colour
    // with two bytes as 48.
    const SampleCase cases[] = {
        {"plain grey, maxval 255",
         "P2 3 1 255 0 128 255\n",
         8,
         {kBlack, Rgba(128, 128, 128), kWhite}},
        {"plain grey, maxval 3",
         "P2\n3 1\n3\n1 2 3\n",
         8,
         {Rgba(85, 85, 85), Rgba(170, 170, 170), kWhite}},
        {"plain grey, maxval 1000",
         "P2 3 1 1000 2 1 999\n",
         16,
         {Rgba(1, 1, 1), kBlack, Rgba(255, 255, 255)}},
        {"raw grey, maxval 255",
         std::string("P5 2 1 255\n\x07\xFE", 13),
         8,
         {Rgba(7, 7, 7), Rgba(254, 254, 254)}},
        {"raw grey, 2 bytes big-endian",
         std::string("P5 2 1 65535\n\x00\x80\xFF\x7F", 17),
         16,
         {Rgba(0, 0, 0), Rgba(255, 255, 255)}},
        {"plain colour", "P3 2 1 15\n15 0 7  1 2 3\n", 24, {Rgba(255, 0, 119), Rgba(17, 34, 51)}},
        {"raw colour", std::string("P6 1 1 255 \x01\x02\x03", 14), 24, {Rgba(1, 2, 3)}},
        {"raw colour, 2 bytes",
         std::string("P6 1 1 65535\r\x01\x02\x80\x80\xFF\xFF", 19),
         48,
         {Rgba(1, 128, 255)}},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Load(c.file);
        EXPECT_FALSE(picture.IsOneBit());
        EXPECT_EQ(picture.fileBits, c.fileBits);
        EXPECT_THAT(PixelsOf(picture), ElementsAreArray(c.pixels));
    }
}

// The header's single whitespace before raw data may end a comment: the byte after it
// is data even when it looks like whitespace.
TEST(PnmReader, RawDataStartsRightAfterTheHeadersLastWhitespace)
{
    // Ten is a line feed and 32 a space. A reader that skipped all the whitespace after the maxval
    // would swallow both samples and find no data.
    EXPECT_THAT(PixelsOf(Load(std::string("P5 2 1 255# maxval\n\x0A\x20", 21))),
                ElementsAre(Rgba(10, 10, 10), Rgba(32, 32, 32)));
    EXPECT_THAT(PixelsOf(Load(std::string("P5 2 1 255\n\n\x20", 13))),
                ElementsAre(Rgba(10, 10, 10), Rgba(32, 32, 32)));
}

struct RefusalCase {
    const char* name;
    std::string file;
    const char* message;
};

TEST(PnmReader, DamagedAndUnsupportedFilesAreRefusedByName)
{
    // The number too long for an integer must count as too large and not wrap round to a small
    // height. In "10 20" the file ends right after a digit, so the 20 could be the start of a
    // longer number and is refused. The raw sample 0x012D is 301, one above its maxval.
    const RefusalCase cases[] = {
        {"no signature", "P8 1 1\n1", "t.pnm: not a PBM, PGM or PPM file (no P1 to P6 signature)"},
        {"another format", "GIF89a", "t.pnm: not a PBM, PGM or PPM file (no P1 to P6 signature)"},
        {"PAM", "P7\nWIDTH 1\n", "t.pnm: unsupported PNM file: PAM (P7) pictures"},
        {"no space after the signature", "P11 1\n1",
         "t.pnm: damaged PBM file: invalid character in the header"},
        {"negative width", "P1 -1 1\n1",
         "t.pnm: damaged PBM file: invalid character in the header"},
        {"width of 0", "P1 0 1\n", "t.pnm: damaged PBM file: width of 0"},
        {"height of 0", "P2 1 0 255\n", "t.pnm: damaged PGM file: height of 0"},
        {"maxval of 0", "P2 1 1 0\n0\n", "t.pnm: damaged PGM file: maxval of 0"},
        {"maxval above 65535", "P6 1 1 65536\n......",
         "t.pnm: damaged PPM file: maxval above 65535"},
        {"too wide", "P4 16385 1\n", "t.pnm: picture is larger than 16384 x 16384 pixels"},
        {"too tall, digits without end", "P5 1 99999999999999999999 255\n",
         "t.pnm: picture is larger than 16384 x 16384 pixels"},
        {"header cut", "P2 1 1", "t.pnm: damaged PGM file: the file ends inside the header"},
        {"raw data cut", "P6 2 1 255\n\x01\x02\x03\x04\x05",
         "t.pnm: damaged PPM file: the file ends inside the pixel data"},
        {"huge raw picture, small file", "P5 16384 16384 255\n",
         "t.pnm: damaged PGM file: the file ends inside the pixel data"},
        {"plain pixel data cut", "P1 3 1\n1 0",
         "t.pnm: damaged PBM file: the file ends inside the pixel data"},
        {"plain pixel data cut inside a number", "P2 2 1 255\n10 20",
         "t.pnm: damaged PGM file: the file ends inside the pixel data"},
        {"not a bit", "P1 2 1\n1 2\n",
         "t.pnm: damaged PBM file: invalid character in the pixel data"},
        {"not a number", "P3 1 1 255\n1 x 3\n",
         "t.pnm: damaged PPM file: invalid character in the pixel data"},
        {"a sample above the maxval", "P2 2 1 100\n100 101\n",
         "t.pnm: damaged PGM file: a sample above the maxval 100"},
        {"a raw sample above the maxval", std::string("P5 1 1 300\n\x01\x2D", 13),
         "t.pnm: damaged PGM file: a sample above the maxval 300"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(c.file), c.message);
    }
}

// A file cut anywhere is refused, never read with made-up pixels.
TEST(PnmReader, EveryPrefixOfAFileIsRefusedAsDamaged)
{
    // The plain bitmap has no line end after its last digit, since a bit is complete by itself and
    // the file without that line end would load. The plain grey and colour files need theirs, as
    // it is what shows that the last number is whole.
    const std::string files[] = {
        "P1\n# one\n3 2\n101\n0 1 0",    std::string("P4\n9 2\n\xFF\x80\x00\x00", 11),
        "P2 2 2 65535\n0 65535\n12 7\n", std::string("P5 2 1 300\n\x01\x2C\x00\x07", 15),
        "P3\n1 2\n255\n1 2 3\n4 5 6\n",  std::string("P6 1 1 255\n\x01\x02\x03", 14),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_EQ(Refusal(file), "(loaded)");
        for (std::size_t size = 0; size < file.size(); ++size) {
            SCOPED_TRACE(size);
            // The cause varies with the cut, so just the start is compared. Even no bytes at all,
            // or a lone P, must count as damage and not as another format.
            EXPECT_THAT(Refusal(file.substr(0, size)), StartsWith("t.pnm: damaged P"));
        }
    }
}

} // namespace
