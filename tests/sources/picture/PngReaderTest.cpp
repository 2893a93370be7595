/*
 * Checks ReadPngFile and ReadPngHeader against a folder of suite files and against PNGs put
 * together in memory. The suite tests take what they expect from each file's name, from a table of
 * pixels, or from a second file holding the same picture without interlacing. The other tests
 * describe a picture as a Png, turn it into bytes with png_writer::Write and, where damage is
 * wanted, change those bytes afterwards. Helpers that go through AppendChunk leave chunk checksums
 * valid, while WithByte leaves them stale, and this decides which fault the reader meets first.
 */
#include "sources/picture/PngReader.h"
#include "base/Exception.h"
#include "tests/support/PngWriter.h"
#include "tests/support/Refusal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using png_writer::Bytes;
using png_writer::Png;
using testing::ElementsAre;

const std::string kSuite = LCDPAGE_TEST_DATA "/png/suite/";

Bytes FileBytes(const std::string& path)
{
    // Binary mode and the stream buffer iterator keep each byte as it is, whitespace and line ends
    // included. A file that cannot be opened gives no bytes, which the reader then refuses as an
    // empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Picture LoadSuiteFile(const std::string& name)
{
    // The file's own name is passed on, so it is what a refusal message starts with.
    return ReadPngFile(FileBytes(kSuite + name), name);
}

std::string Refusal(const Bytes& file)
{
    // The text is "(loaded)" when the file is accepted, which the prefix test below relies on.
    return RefusalOf([&] { ReadPngFile(file, "t.png"); });
}

// Writes each value as two bytes, high byte first, the order PNG uses for samples and chunk
// fields: 0x1234 becomes 0x12, 0x34.
Bytes Big16(const std::vector<std::uint16_t>& values)
{
    Bytes bytes;
    for (std::uint16_t v : values)
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    return bytes;
}

struct DamagedFile {
    const char* name;
    const char* message;
};

// One row for each damaged file of the suite, with the message that has to follow its name. The
// suite test looks rows up by name and compares their number with the files it met, so a row
// without a file fails as well as a file without a row.
const DamagedFile kDamagedFiles[] = {
    {"xc1n0g08.png", "damaged PNG file: invalid colour type"},
    {"xc9n2c08.png", "damaged PNG file: invalid colour type"},
    {"xcrn0g04.png", "not a PNG file (no PNG signature)"},
    {"xcsn0g01.png", "damaged PNG file: a chunk's checksum does not match"},
    {"xd0n2c08.png", "damaged PNG file: invalid bit depth for its colour type"},
    {"xd3n2c08.png", "damaged PNG file: invalid bit depth for its colour type"},
    {"xd9n2c08.png", "damaged PNG file: invalid bit depth for its colour type"},
    {"xdtn0g01.png", "damaged PNG file: chunks in the wrong order, or no image data"},
    {"xhdn0g08.png", "damaged PNG file: a chunk's checksum does not match"},
    {"xlfn0g04.png", "not a PNG file (no PNG signature)"},
    {"xs1n0g01.png", "not a PNG file (no PNG signature)"},
    {"xs2n0g01.png", "not a PNG file (no PNG signature)"},
    {"xs4n0g01.png", "not a PNG file (no PNG signature)"},
    {"xs7n0g01.png", "not a PNG file (no PNG signature)"},
};

// The suite's names tell each file's size (s01 to s40: that many pixels square) and its
// colour type and depth ("0g01": grey, 1 bit). A file added to the folder is checked too.
TEST(PngSuite, EveryFileLoadsWithItsSizeOrIsRefusedAsDamaged)
{
    std::size_t damaged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSuite)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png")
            continue;
        SCOPED_TRACE(name);
        // A leading x marks a file that must be refused. Stopping at a missing row also keeps the
        // code below from reading through the end iterator.
        if (name[0] == 'x') {
            const auto row =
                std::find_if(std::begin(kDamagedFiles), std::end(kDamagedFiles),
                             [&](const DamagedFile& file) { return name == file.name; });
            ASSERT_NE(row, std::end(kDamagedFiles)) << "no row for this file";
            EXPECT_EQ(RefusalOf([&] { LoadSuiteFile(name); }), name + ": " + row->message);
            ++damaged;
            continue;
        }
        const Picture picture = LoadSuiteFile(name);
        int width = 32, height = 32;
        // The two digits after the s are read as decimal, so "s08" is 8 x 8. Of the other names,
        // cdf stands for 8 x 32, cdh for 32 x 8 and cds for 8 x 8, and what remains is 32 x 32.
        if (name[0] == 's')
            width = height = std::stoi(name.substr(1, 2));
        else if (name.starts_with("cdf"))
            width = 8;
        else if (name.starts_with("cdh"))
            height = 8;
        else if (name.starts_with("cds"))
            width = height = 8;
        EXPECT_EQ(picture.width, width);
        EXPECT_EQ(picture.height, height);
        // Characters 4 to 7 hold the colour type and depth: "basn3p01.png" gives "3p01". One-bit
        // grey and one-bit palette are the two forms that stay at one bit per pixel.
        const std::string type = name.substr(4, 4);
        EXPECT_EQ(picture.IsOneBit(), type == "0g01" || type == "3p01");
        EXPECT_EQ(picture.pixels.size(), picture.stride * std::size_t(height));
        // The result is not compared; the call checks that the last pixel of the last row can be
        // read at all.
        PixelRgba(picture, width - 1, height - 1);
    }
    // Without this count, a damaged file deleted from the folder would go unnoticed, since the
    // loop sees just what is there.
    EXPECT_EQ(damaged, std::size(kDamagedFiles));
}

// Colours as the files hold them (checked against two other decoders): samples of every
// depth scaled to 8 bits with rounding, tRNS as alpha.
struct PixelCase {
    const char* name;
    int x;
    int y;
    std::uint32_t rgba;
};

// Small depths show the scaling: a 2-bit 2 becomes 2 * 85 = 170 and a 4-bit 7 becomes 7 * 17 =
// 119. Transparent pixels keep their colour and lose just their alpha, hence white with alpha 0
// rather than an all-zero value.
const PixelCase kPixels[] = {
    {"basn0g01.png", 0, 0, Rgba(255, 255, 255)},
    {"basn0g01.png", 31, 31, Rgba(0, 0, 0)},
    {"basn0g02.png", 8, 0, Rgba(170, 170, 170)},
    {"basn0g04.png", 18, 15, Rgba(119, 119, 119)},
    {"basn0g16.png", 1, 0, Rgba(9, 9, 9)}, // 0x0900
    {"basn0g16.png", 18, 15, Rgba(191, 191, 191)},
    {"basn2c16.png", 18, 15, Rgba(0x6B, 0x84, 0x10)},
    {"basn3p01.png", 0, 0, Rgba(0xEE, 0xFF, 0x22)},
    {"basn3p01.png", 18, 15, Rgba(0x22, 0x66, 0xFF)},
    {"basn3p02.png", 18, 15, Rgba(255, 0, 0)},
    {"basn4a16.png", 18, 15, Rgba(0xCC, 0xCC, 0xCC, 0xD6)},
    {"basn6a16.png", 18, 15, Rgba(0x00, 0x99, 0x66, 0xD6)},
    {"tbbn0g04.png", 0, 0, Rgba(255, 255, 255, 0)},
    {"tbbn3p08.png", 0, 0, Rgba(255, 255, 255, 0)},
    {"tbrn2c08.png", 0, 0, Rgba(255, 255, 255, 0)},
    {"tbrn2c08.png", 18, 15, Rgba(0x59, 0x59, 0x59)},
    {"tbwn0g16.png", 0, 0, Rgba(255, 255, 255, 0)},
};

TEST(PngSuite, PixelsReportTheColoursTheFileHolds)
{
    for (const PixelCase& c : kPixels) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x) + ", " +
                     std::to_string(c.y));
        EXPECT_EQ(PixelRgba(LoadSuiteFile(c.name), c.x, c.y), c.rgba);
    }
}

TEST(PngSuite, AnInterlacedFileReadsAsItsPlainTwin)
{
    std::size_t pairs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSuite)) {
        const std::string name = entry.path().filename().string();
        // The fourth character is i for an interlaced file and n for a plain one, so
        // "basi0g01.png" is compared with "basn0g01.png". The length test comes first because a
        // shorter name has no such character.
        if (name.size() < 4 || name[3] != 'i')
            continue;
        std::string twin = name;
        twin[3] = 'n';
        if (!std::filesystem::exists(kSuite + twin))
            continue;
        SCOPED_TRACE(name + " against " + twin);
        const Picture interlaced = LoadSuiteFile(name);
        const Picture plain = LoadSuiteFile(twin);
        ++pairs;
        // The sizes are asserted, so that a mismatch there ends the test before the longer
        // comparisons of palette and pixels.
        ASSERT_EQ(interlaced.width, plain.width);
        ASSERT_EQ(interlaced.height, plain.height);
        EXPECT_EQ(interlaced.storedBits, plain.storedBits);
        EXPECT_EQ(interlaced.palette, plain.palette);
        EXPECT_EQ(interlaced.pixels, plain.pixels);
    }
    // Files without a twin are skipped silently, so the loop alone could pass having compared
    // nothing.
    EXPECT_GT(pairs, 20u);
}

// A one-bit PNG stays one bit per pixel: grey with black and white, a palette with
// its two colours.
struct OneBitCase {
    const char* name;
    int colourType;
    // Chunks to put before the image data, as type and content, in the order they are written.
    std::vector<std::pair<std::string, Bytes>> chunks;
    std::uint32_t colour0;
    std::uint32_t colour1;
};

TEST(PngReader, AOneBitFileKeepsItsBitsAndItsTwoColours)
{
    // In a grey file tRNS is a two-byte sample value, so {0, 1} makes the 1 bits transparent. In a
    // palette file it is one alpha per entry from entry 0 on, so {0} clears entry 0 and leaves
    // entry 1 opaque.
    const OneBitCase cases[] = {
        {"grey", 0, {}, Rgba(0, 0, 0), Rgba(255, 255, 255)},
        {"grey, 1 transparent", 0, {{"tRNS", {0, 1}}}, Rgba(0, 0, 0), Rgba(255, 255, 255, 0)},
        {"palette", 3, {{"PLTE", {255, 0, 0, 0, 0, 255}}}, Rgba(255, 0, 0), Rgba(0, 0, 255)},
        {"palette, 0 transparent",
         3,
         {{"PLTE", {255, 255, 255, 0, 0, 0}}, {"tRNS", {0}}},
         Rgba(255, 255, 255, 0),
         Rgba(0, 0, 0)},
    };
    for (const OneBitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Png png(10, 2, 1, c.colourType);
        // The file's unused bits at each row's end are set; the picture's must be 0.
        png.rows = {{0b1011'0011, 0b0111'1111}, {0b0000'0000, 0b1011'1111}};
        png.beforeData = c.chunks;
        const Picture picture = ReadPngFile(png_writer::Write(png), "t.png");
        EXPECT_TRUE(picture.IsOneBit());
        EXPECT_EQ(picture.fileBits, 1);
        EXPECT_EQ(picture.stride, 2u);
        // Ten pixels take two bytes a row, and of the second byte just the top two bits belong to
        // the picture: 0b0111'1111 must come out as 0b0100'0000 and 0b1011'1111 as 0b1000'0000.
        EXPECT_THAT(picture.pixels, ElementsAre(0b1011'0011, 0b0100'0000, 0, 0b1000'0000));
        EXPECT_THAT(picture.palette, ElementsAre(c.colour0, c.colour1));
    }
}

// (v * 255 + 32767) / 65535: the nearest 8-bit value, a half rounded up.
TEST(PngReader, SixteenBitSamplesAreRoundedToEightBits)
{
    // The samples sit on both sides of a rounding step. 128 gives (32640 + 32767) / 65535 = 0 and
    // 129 gives (32895 + 32767) / 65535 = 1. Taking the high byte alone would turn 129 into 0 and
    // 386 into 1, and fail here.
    const struct {
        std::uint16_t sample;
        std::uint32_t grey;
    } cases[] = {{0, 0},       {128, 0},     {129, 1},     {385, 1},     {386, 2},
                 {32767, 127}, {32768, 128}, {65406, 254}, {65407, 255}, {65535, 255}};
    std::vector<std::uint16_t> samples;
    for (const auto& c : cases)
        samples.push_back(c.sample);
    // One row holds all the samples, so column x of the picture belongs to cases[x].
    const Png png(std::size(cases), 1, 16, 0, {Big16(samples)});
    const Picture picture = ReadPngFile(png_writer::Write(png), "t.png");
    ASSERT_EQ(picture.storedBits, 32);
    for (std::size_t x = 0; x < std::size(cases); ++x) {
        SCOPED_TRACE(cases[x].sample);
        const std::uint32_t grey = cases[x].grey;
        EXPECT_EQ(PixelRgba(picture, std::int32_t(x), 0), Rgba(grey, grey, grey));
    }
}

// tRNS names one exact sample value: a neighbour that scales to the same 8 bits stays
// opaque.
struct TransparencyCase {
    const char* name;
    Png png;
    std::uint32_t first;
    std::uint32_t second;
};

TEST(PngReader, TheTransparencyChunkMakesExactlyItsValueTransparent)
{
    // 0x1234 and 0x1235 both scale to 18, so a reader that compared after scaling would clear both
    // pixels. In the palette case the byte 0x12 holds index 1 and then index 2; tRNS has alphas
    // for entries 0 and 1 only, so index 1 gets 128 and index 2 stays opaque.
    const TransparencyCase cases[] = {
        {"grey, 8 bits", Png(2, 1, 8, 0, {{7, 8}}, {{"tRNS", {0, 7}}}), Rgba(7, 7, 7, 0),
         Rgba(8, 8, 8)},
        {"grey, 16 bits", Png(2, 1, 16, 0, {Big16({0x1234, 0x1235})}, {{"tRNS", Big16({0x1235})}}),
         Rgba(18, 18, 18), Rgba(18, 18, 18, 0)},
        {"RGB, 16 bits",
         Png(2, 1, 16, 2, {Big16({0x1234, 0xFFFF, 0, 0x1235, 0xFFFF, 0})},
             {{"tRNS", Big16({0x1234, 0xFFFF, 0})}}),
         Rgba(18, 255, 0, 0), Rgba(18, 255, 0)},
        {"palette, 4 bits",
         Png(2, 1, 4, 3, {{0x12}},
             {{"PLTE", {0, 0, 0, 10, 20, 30, 40, 50, 60}}, {"tRNS", {255, 128}}}),
         Rgba(10, 20, 30, 128), Rgba(40, 50, 60)},
    };
    for (const TransparencyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = ReadPngFile(png_writer::Write(c.png), "t.png");
        EXPECT_EQ(PixelRgba(picture, 0, 0), c.first);
        EXPECT_EQ(PixelRgba(picture, 1, 0), c.second);
    }
}

TEST(PngReader, GammaAndChromaticityChangeNoSample)
{
    Png png(2, 1, 8, 2, {{10, 100, 200, 255, 128, 0}});
    // cHRM holds eight 32-bit numbers. Each is written here as two 16-bit halves, the high one 0,
    // since even the largest, 64000, fits in the low half.
    const Bytes chrm =
        Big16({0, 31270, 0, 32900, 0, 64000, 0, 33000, 0, 30000, 0, 60000, 0, 15000, 0, 6000});
    // The gamma chunk holds 0x3A98 = 15000, in units of 1/100000, so 0.15. A reader that applied
    // it would visibly change middle samples such as 100 and 200.
    png.beforeData = {{"gAMA", {0, 0, 0x3A, 0x98}}, {"cHRM", chrm}, {"sRGB", {0}}};
    const Picture picture = ReadPngFile(png_writer::Write(png), "t.png");
    EXPECT_EQ(PixelRgba(picture, 0, 0), Rgba(10, 100, 200));
    EXPECT_EQ(PixelRgba(picture, 1, 0), Rgba(255, 128, 0));
}

// Spoils one byte of a file, keeping everything else (checksums included) as written.
Bytes WithByte(Bytes file, std::size_t at, std::uint8_t value)
{
    // The file is taken by value, so the caller's bytes stay intact for the next case. The offset
    // must lie inside the file; it is not checked.
    file[at] = value;
    return file;
}

Bytes WithChunk(Png png, const std::string& type, Bytes data)
{
    // The chunk goes after those already listed, before the image data, and Write gives it a
    // checksum, so the reader judges its type or content and not a mismatch.
    png.beforeData.emplace_back(type, std::move(data));
    return png_writer::Write(png);
}

// The file with the data of its one image data chunk changed, its length and checksum
// made to match.
template <class Change> Bytes WithImageData(const Bytes& file, Change change)
{
    // The 8 signature bytes are copied as they are, and then each chunk is read and written anew.
    // The walk takes the lengths in the file at their word, so the input has to be a well-formed
    // PNG.
    Bytes out(file.begin(), file.begin() + 8);
    for (std::size_t at = 8; at < file.size();) {
        // The first byte is widened before its shift because a byte of 128 or more, moved up by 24
        // bits as an int, would reach the sign bit.
        const std::uint32_t length =
            std::uint32_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        Bytes data(file.begin() + at + 8, file.begin() + at + 8 + length);
        // The change runs once for each image data chunk, so a file with several would be changed
        // in several places.
        if (type == "IDAT")
            change(data);
        png_writer::AppendChunk(out, type, data);
        // A chunk takes 12 bytes besides its data: 4 of length, 4 of type and 4 of checksum. The
        // length is the one read from the input, whatever the change did to the data.
        at += 12 + length;
    }
    return out;
}

// The file's two zlib header bytes made CMF and FLG, FLG's check bits set to match
// unless `badCheck`.
Bytes WithZlibHeader(const Bytes& file, std::uint8_t cmf, std::uint8_t flg, bool badCheck = false)
{
    return WithImageData(file, [&](Bytes& data) {
        data[0] = cmf;
        // Keeps the top three bits, the compression level and the preset dictionary flag, and
        // clears the five check bits, which are worked out next.
        data[1] = static_cast<std::uint8_t>(flg & 0xE0);
        // The two bytes, read as one big-endian number, must be a multiple of 31. 0x7800 leaves
        // 30, so 1 is added, giving 0x7801; 0x7820 leaves 0, and the outer remainder turns 31 into
        // 0, so nothing is added. With badCheck the sum is one too high and no longer divides.
        data[1] = static_cast<std::uint8_t>(data[1] + (31 - (cmf * 256 + data[1]) % 31) % 31 +
                                            (badCheck ? 1 : 0));
    });
}

struct RefusalCase {
    const char* name;
    Bytes file;
    // The whole message, with the "t.png: " that Refusal's file name puts in front.
    std::string message;
};

TEST(PngReader, DamagedAndUnsupportedFilesAreRefusedByName)
{
    const Png small(4, 2, 8, 0);
    const Bytes good = png_writer::Write(small);
    // The first row's filter byte: after the signature, the header chunk, the image
    // data chunk's length and type, the zlib header and a stored block's 5 bytes.
    const std::size_t firstFilter = 8 + 25 + 8 + 2 + 5;
    // The 25 bytes are the header chunk, 12 around 13 of data. The sum is right only while Write
    // stores the image data uncompressed in a block that starts directly after the zlib header.
    Png withText = small;
    withText.afterData = {{"tEXt", {'a', 0, 'b'}}};
    const Bytes text = png_writer::Write(withText);
    // The text chunk is the last before the end chunk, which has no data and takes 12 bytes. The 4
    // bytes before that are the text's checksum.
    const std::size_t textCrc = text.size() - 12 - 4;

    // Entry 0 is the palette's one colour, so the second pixel's index of 200 has none.
    Png indexed(2, 1, 8, 3, {{0, 200}});
    indexed.beforeData = {{"PLTE", {9, 9, 9}}};
    // The ninth pixel is the top bit of the second byte, here 1, while the palette ends at entry
    // 0. A one-bit row is checked for this as well, though its bits are kept packed.
    Png oneColour(9, 1, 1, 3, {{0x00, 0x80}});
    oneColour.beforeData = {{"PLTE", {9, 9, 9}}};
    Png twoPalettes(1, 1, 8, 3);
    twoPalettes.beforeData = {{"PLTE", {9, 9, 9}}, {"PLTE", {9, 9, 9}}};
    Png twoTransparencies = small;
    twoTransparencies.beforeData = {{"tRNS", {0, 1}}, {"tRNS", {0, 1}}};
    Png strangeChunk = small;
    strangeChunk.afterData = {{"tE1t", {'a', 0, 'b'}}};
    Png cutInsideText = small;
    cutInsideText.beforeData = {{"tEXt", {'a', 0, 'b'}}};
    const Bytes textBefore = png_writer::Write(cutInsideText);
    // A compressed stream of the suite: its last byte before the checksum doubled.
    const Bytes deflated = FileBytes(kSuite + "basn0g08.png");

    // Most of these faults leave the rest of the file valid, so that one cause explains the
    // message. Cutting at 40 bytes ends the file within the type of its third part: 8 of
    // signature, 25 of header chunk, 4 of length and 3 letters. The zlib header 0x88 asks for a
    // window of 2^16 bytes where 2^15 is the most allowed, 0x79 names method 9 instead of 8, and
    // 0x20 is the dictionary flag; their check bits are correct. The filter case leaves the
    // chunk's checksum stale, so the bad filter must be reported before it.
    const RefusalCase cases[] = {
        {"cut inside a chunk before the image data",
         Bytes(textBefore.begin(), textBefore.begin() + 40),
         "t.png: damaged PNG file: the file ends before its end chunk"},
        {"an index beyond the palette", png_writer::Write(indexed),
         "t.png: damaged PNG file: a pixel's palette index is beyond the palette"},
        {"a one-bit index beyond a palette of one colour", png_writer::Write(oneColour),
         "t.png: damaged PNG file: a pixel's palette index is beyond the palette"},
        {"two palettes", png_writer::Write(twoPalettes),
         "t.png: damaged PNG file: a chunk that may appear once appears twice"},
        {"two transparency chunks", png_writer::Write(twoTransparencies),
         "t.png: damaged PNG file: a chunk that may appear once appears twice"},
        {"a chunk type that is not four letters", png_writer::Write(strangeChunk),
         "t.png: damaged PNG file: invalid chunk type"},
        {"image data without its checksum",
         WithImageData(good, [](Bytes& data) { data.resize(data.size() - 4); }),
         "t.png: damaged PNG file: the compressed image data does not end"},
        {"image data without its final block",
         WithImageData(good, [](Bytes& data) { data[2] = 0; }),
         "t.png: damaged PNG file: the compressed image data does not end"},
        {"image data whose checksum does not match",
         WithImageData(good, [](Bytes& data) { data.back() ^= 1; }),
         "t.png: damaged PNG file: corrupt compressed image data"},
        {"image data going on after the last row",
         png_writer::WithSize(png_writer::Write(Png(4, 3, 8, 0)), 4, 2),
         "t.png: damaged PNG file: more image data than the picture's rows"},
        {"two bytes after the compressed stream in its chunk",
         WithImageData(good,
                       [](Bytes& data) {
                           data.insert(data.end(), {0, 0});
                       }),
         "t.png: damaged PNG file: data after the end of the compressed image data"},
        {"a zlib header for a window of 64 KB", WithZlibHeader(deflated, 0x88, 0),
         "t.png: damaged PNG file: corrupt compressed image data"},
        {"a zlib header whose check bits do not match", WithZlibHeader(deflated, 0x78, 0, true),
         "t.png: damaged PNG file: corrupt compressed image data"},
        {"a zlib header of another method", WithZlibHeader(deflated, 0x79, 0),
         "t.png: damaged PNG file: corrupt compressed image data"},
        {"a zlib header asking for a preset dictionary", WithZlibHeader(deflated, 0x78, 0x20),
         "t.png: damaged PNG file: corrupt compressed image data"},
        {"a deflate byte doubled",
         WithImageData(deflated,
                       [](Bytes& data) { data.insert(data.end() - 5, data[data.size() - 5]); }),
         "t.png: damaged PNG file: corrupt compressed image data"},
        {"too wide", png_writer::Write(Png(16385, 1, 8, 0)),
         "t.png: picture is larger than 16384 x 16384 pixels"},
        {"too tall", png_writer::Write(Png(1, 16385, 8, 0)),
         "t.png: picture is larger than 16384 x 16384 pixels"},
        {"no width", png_writer::Write(Png(0, 1, 8, 0)), "t.png: damaged PNG file: invalid width"},
        {"more pixels than the file can hold",
         png_writer::WithSize(png_writer::Write(Png(1, 1, 8, 6)), 16384, 16384),
         "t.png: damaged PNG file: the file is too short to hold 16384 x 16384 pixels"},
        {"no signature", WithByte(good, 1, 'Q'), "t.png: not a PNG file (no PNG signature)"},
        {"header checksum", WithByte(good, 8 + 8 + 3, 5),
         "t.png: damaged PNG file: a chunk's checksum does not match"},
        {"checksum of a text chunk after the image", WithByte(text, textCrc, text[textCrc] ^ 1),
         "t.png: damaged PNG file: a chunk's checksum does not match"},
        {"unknown critical chunk", WithChunk(small, "QQQQ", {1}),
         "t.png: unsupported PNG file: an unknown critical chunk"},
        {"palette image without a palette", png_writer::Write(Png(1, 1, 8, 3)),
         "t.png: damaged PNG file: palette image without a palette"},
        {"unknown row filter", WithByte(good, firstFilter, 5),
         "t.png: damaged PNG file: invalid row filter"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(c.file), c.message);
    }
}

// The image data cut into chunks of a few bytes, down to one, the zlib header split
// between two of them: the same pixels as from one chunk.
TEST(PngReader, ImageDataInChunksOfAnySizeGivesTheSamePixels)
{
    for (const char* name : {"basn0g08.png", "basi6a16.png", "basn3p02.png"}) {
        const Bytes file = FileBytes(kSuite + name);
        const Picture whole = ReadPngFile(file, name);
        // With a size of 1, each byte of the stream is a chunk of its own, so the reader has to
        // carry its state across chunks. A size of 1000 may leave a short stream whole.
        for (const std::size_t size : {1, 2, 7, 1000}) {
            SCOPED_TRACE(std::string(name) + " in chunks of " + std::to_string(size));
            Bytes data;
            Bytes cut(file.begin(), file.begin() + 8);
            for (std::size_t at = 8; at < file.size();) {
                const std::uint32_t length = std::uint32_t{file[at]} << 24 | file[at + 1] << 16 |
                                             file[at + 2] << 8 | file[at + 3];
                const std::string type(file.begin() + at + 4, file.begin() + at + 8);
                const Bytes chunk(file.begin() + at + 8, file.begin() + at + 8 + length);
                // Image data is gathered first and cut when the next other chunk arrives. The
                // image data chunks stand together and the end chunk follows them, so nothing is
                // left over after the loop.
                if (type == "IDAT") {
                    data.insert(data.end(), chunk.begin(), chunk.end());
                } else {
                    // Before the image data has come this loop has nothing to write. The last
                    // piece may be shorter than the rest, hence the minimum.
                    for (std::size_t from = 0; from < data.size(); from += size)
                        png_writer::AppendChunk(
                            cut, "IDAT",
                            Bytes(data.begin() + from,
                                  data.begin() + std::min(data.size(), from + size)));
                    // Emptied so that the chunks after the image do not write the image data a
                    // second time.
                    data.clear();
                    png_writer::AppendChunk(cut, type, chunk);
                }
                at += 12 + length;
            }
            const Picture picture = ReadPngFile(cut, name);
            EXPECT_EQ(picture.pixels, whole.pixels);
        }
    }
}

// The header alone, from the file's first bytes: what a caller needs to refuse a
// picture before decoding it, with the reader's own messages.
TEST(PngReader, TheHeaderTellsSizeAndOneBitFromTheFirstBytes)
{
    Png png(9, 16, 1, 0);
    // A long text chunk makes the file much longer than its head and puts over 5000 bytes ahead of
    // the image data.
    png.beforeData = {{"tEXt", Bytes(5000, 'a')}};
    const Bytes file = png_writer::Write(png);
    const Bytes head(file.begin(), file.begin() + kPngHeadSize);
    // The file's full length is passed beside the head, since the check that the file can hold its
    // pixels is about the whole file and not the bytes at hand.
    const PictureHeader header = ReadPngHeader(head, file.size(), "t.png");
    EXPECT_EQ(header.kind, PictureKind::Bitmap);
    EXPECT_EQ(header.width, 9);
    EXPECT_EQ(header.height, 16);
    EXPECT_EQ(header.fileBits, 1);
    EXPECT_TRUE(header.oneBit);

    // Two-bit grey must not count as one bit.
    EXPECT_FALSE(ReadPngHeader(FileBytes(kSuite + "basn0g02.png"), 200, "t.png").oneBit);
    const Bytes huge = png_writer::WithSize(head, 16384, 16384);
    EXPECT_EQ(RefusalOf([&] { ReadPngHeader(huge, file.size(), "t.png"); }),
              "t.png: damaged PNG file: the file is too short to hold 16384 x 16384 pixels");
    EXPECT_EQ(RefusalOf([&] { ReadPngHeader(WithByte(head, 3, 0), file.size(), "t.png"); }),
              "t.png: not a PNG file (no PNG signature)");
}

// Wherever a file is cut, inside a chunk or between two, even among the chunks after the
// image data, it is refused for ending early: no picture with made-up rows, and no
// message of what the missing bytes would have been.
TEST(PngReader, EveryPrefixOfAFileIsRefusedAsCut)
{
    Png onebit(9, 3, 1, 0);
    onebit.rows = {{0xFF, 0x80}, {0x55, 0x00}, {0x00, 0x80}};
    onebit.afterData = {{"tEXt", {'k', 0, 'v'}}};
    const Bytes files[] = {png_writer::Write(onebit), FileBytes(kSuite + "basi0g01.png"),
                           FileBytes(kSuite + "basn6a16.png")};
    for (const Bytes& file : files) {
        // The whole file has to load first; otherwise the refusals below would say nothing about
        // the cuts.
        ASSERT_EQ(Refusal(file), "(loaded)");
        // Sizes stop one byte short of the file, so the last cut loses just the final byte of the
        // end chunk's checksum.
        for (std::size_t size = 0; size < file.size(); ++size) {
            SCOPED_TRACE(size);
            const std::string cause = size == 0  ? "the file is empty"
                                      : size < 8 ? "the file ends inside its signature"
                                                 : "the file ends before its end chunk";
            EXPECT_EQ(Refusal(Bytes(file.begin(), file.begin() + size)),
                      "t.png: damaged PNG file: " + cause);
        }
    }
}

} // namespace
