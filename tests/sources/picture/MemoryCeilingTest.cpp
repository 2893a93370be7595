#include "pixels/OneBit.h"
#include "sources/picture/LoadPicture.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Bytes.h"
#include "tests/support/JpegFrame.h"
#include "tests/support/PngWriter.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

constexpr std::size_t kCeiling = 16 << 20;

Bytes InfoHeader(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                 std::uint32_t compression)
{
    Bytes bytes(40, 0);
    Put32(bytes, 0, 40);
    Put32(bytes, 4, static_cast<std::uint32_t>(width));
    Put32(bytes, 8, static_cast<std::uint32_t>(height));
    Put16(bytes, 12, 1);
    Put16(bytes, 14, bitCount);
    Put32(bytes, 16, compression);
    return bytes;
}

// A BMP file: file header, info header, then `rest` (masks, palette, pixels).
Bytes Bmp(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
          std::uint32_t compression, const Bytes& tables, const Bytes& pixels = {})
{
    Bytes bytes(14, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    const Bytes info = InfoHeader(width, height, bitCount, compression);
    bytes.insert(bytes.end(), info.begin(), info.end());
    bytes.insert(bytes.end(), tables.begin(), tables.end());
    Put32(bytes, 10, static_cast<std::uint32_t>(bytes.size()));
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

// An icon file of one 32-bit DIB entry with no pixels after its header.
Bytes HugeIcon()
{
    Bytes bytes(22, 0);
    Put16(bytes, 2, 1);  // an icon
    Put16(bytes, 4, 1);  // of one entry:
    Put16(bytes, 10, 1); // one plane,
    Put16(bytes, 12, 32);
    Put32(bytes, 14, 40); // 40 bytes
    Put32(bytes, 18, 22); // right after the directory
    const Bytes info = InfoHeader(16384, 2 * 16384, 32, 0);
    bytes.insert(bytes.end(), info.begin(), info.end());
    return bytes;
}

Bytes Masks()
{
    Bytes masks;
    for (std::uint32_t mask : {0xFF0000u, 0xFF00u, 0xFFu})
        Append32(masks, mask);
    return masks;
}

// 1 KB of RLE8 runs that fill rows of a 16384 x 16384 picture, with no end marker.
Bytes RunsWithoutEnd()
{
    Bytes runs;
    while (runs.size() < 1024)
        runs.insert(runs.end(), {255, 1, 0, 0});
    return Bmp(16384, 16384, 8, 1, Bytes(1024, 0), runs);
}

Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

struct HugeCase {
    const char* name;
    Bytes file;
    const char* message;
};

// Each file declares far more pixels than the ceiling holds; each must be refused for
// what is wrong with it, before the memory for its pixels is asked for.
TEST(MemoryCeiling, TinyFilesDeclaringHugePicturesAreRefusedBeforeAllocating)
{
    const HugeCase cases[] = {
        {"rgb24.bmp", Bmp(16384, 16384, 24, 0, {}),
         "damaged BMP file: pixel data runs past the end of the file"},
        {"rgb32.bmp", Bmp(16384, 16384, 32, 0, {}),
         "damaged BMP file: pixel data runs past the end of the file"},
        {"bitfields.bmp", Bmp(16384, 16384, 32, 3, Masks()),
         "damaged BMP file: pixel data runs past the end of the file"},
        {"onebit.bmp", Bmp(16384, 16384, 1, 0, Bytes(8, 0)),
         "damaged BMP file: pixel data runs past the end of the file"},
        {"rle8.bmp", RunsWithoutEnd(),
         "damaged BMP file: RLE data ends before its end-of-picture marker"},
        {"icon.ico", HugeIcon(), "damaged icon file: pixel data runs past the end of the file"},
        {"rgba.png",
         png_writer::WithSize(png_writer::Write(png_writer::Png(1, 1, 8, 6)), 16384, 16384),
         "damaged PNG file: the file is too short to hold 16384 x 16384 pixels"},
        {"colour.jpg",
         WithFrameSize(FileBytes(LCDPAGE_TEST_DATA "/jpeg/progressive.jpg"), 16384, 16384),
         "damaged JPEG file: too little data for 16384 x 16384 pixels"},
        {"raw.ppm", TextBytes("P6 16384 16384 255\n"),
         "damaged PPM file: the file ends inside the pixel data"},
        {"plain.pbm", TextBytes("P1 16384 16384\n1 0 1\n"),
         "damaged PBM file: the file ends inside the pixel data"},
    };
    TestFolder folder;
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        OneBitBmp::WriteBytes(path, c.file);
        const MemoryCeiling ceiling(kCeiling);
        EXPECT_EQ(RefusalOf([&] { LoadPicture(path); }), path + ": " + c.message);
    }
}

// 1 GiB of zeros (sparse) is no BMP file: its first bytes say so.
TEST(MemoryCeiling, LargeFileIsRefusedByItsFirstBytes)
{
    TestFolder folder;
    const std::string path = folder.File("x.bmp");
    OneBitBmp::WriteBytes(path, Bytes(1, 0));
    std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
    const MemoryCeiling ceiling(kCeiling);
    EXPECT_EQ(RefusalOf([&] { LoadPicture(path); }),
              path + ": not a BMP file (no \"BM\" signature)");
}

// A sound RLE8 file of a few bytes may describe a whole 16384 x 16384 picture: when
// its pixels do not fit in the memory budget, the message names the file and what
// decoding it needs.
TEST(MemoryCeiling, PictureBeyondTheMemoryIsRefusedByName)
{
    TestFolder folder;
    const std::string path = folder.File("blank.bmp");
    OneBitBmp::WriteBytes(path, Bmp(16384, 16384, 8, 1, Bytes(1024, 0), {0, 1}));
    const MemoryCeiling ceiling(kCeiling);
    EXPECT_EQ(RefusalOf([&] { LoadPicture(path); }),
              path +
                  ": decoding the picture needs 257 MB of memory, more than the limit of 256 MB");
}

constexpr std::size_t kMegabyte = std::size_t{1} << 20;
constexpr std::uint32_t kSide = 16384;

// A file of `size` bytes that starts with `head`, the rest a hole that reads as zeros.
void WriteSparse(const std::string& path, const Bytes& head, std::uintmax_t size)
{
    OneBitBmp::WriteBytes(path, head);
    std::filesystem::resize_file(path, size);
}

// The sample arithmetic-coded JPEG as a progressive one of another size: only its frame
// header says so, which is all that is read before it is refused.
Bytes ProgressiveArithmeticJpeg(std::uint16_t width, std::uint16_t height)
{
    Bytes file = FileBytes(LCDPAGE_TEST_DATA "/jpeg/arithmetic.jpg");
    for (std::size_t at = 2; at + 9 <= file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == 0xC9) {
            file[at + 1] = 0xCA;
            file[at + 5] = static_cast<std::uint8_t>(height >> 8);
            file[at + 6] = static_cast<std::uint8_t>(height);
            file[at + 7] = static_cast<std::uint8_t>(width >> 8);
            file[at + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    return file;
}

// An interlaced PNG header of the size and kind, then image data that is never read.
Bytes InterlacedPngHeader(std::uint32_t side, int depth, int colourType, std::size_t dataBytes)
{
    png_writer::Png png(1, 1, depth, colourType);
    Bytes file = png_writer::WithSize(png_writer::Write(png), side, side);
    file[8 + 8 + 12] = 1; // the interlace method
    const std::uint32_t crc = png_writer::Crc32(file.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        file[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    file.resize(33);
    png_writer::AppendChunk(file, "IDAT", Bytes(dataBytes, 0));
    return file;
}

// An interlaced 16-bit RGBA PNG, every row a ramp.
Bytes InterlacedRgba16(std::uint32_t side)
{
    png_writer::Png png(side, side, 16, 6);
    Bytes row(std::size_t{side} * 8);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<std::uint8_t>(i * 255 / row.size());
    png.rows.assign(side, row);
    Bytes file = png_writer::Write(png);
    return file;
}

Bytes BmpOf(std::uint32_t side, std::uint16_t bitCount)
{
    const Bytes palette = bitCount == 1 ? Bytes{0, 0, 0, 0, 255, 255, 255, 0} : Bytes{};
    return Bmp(static_cast<std::int32_t>(side), static_cast<std::int32_t>(side), bitCount, 0,
               palette);
}

struct ResourceCase {
    const char* name;
    std::function<void(const std::string& path)> write;
    OneBitRule rule;
    // The most the decoding may hold at once.
    std::size_t limit;
    // Empty when the picture converts.
    std::string refusal;
};

// The files that once cost the most memory for their size, each within a memory limit:
// a picture is refused from its header when decoding would need more than the budget,
// or it is decoded straight into its one-bit form.
TEST(MemoryLimit, EveryKindDecodesWithinItsBudget)
{
    const auto bytes = [](Bytes file) {
        return [file = std::move(file)](const std::string& path) {
            OneBitBmp::WriteBytes(path, file);
        };
    };
    const auto sparse = [](Bytes head, std::uintmax_t size) {
        return [head = std::move(head), size](const std::string& path) {
            WriteSparse(path, head, size);
        };
    };
    const std::uintmax_t side = kSide;
    const std::string budget = " MB of memory, more than the limit of 256 MB";
    const ResourceCase cases[] = {
        {"progressive.jpg", bytes(ProgressiveArithmeticJpeg(16384, 16384)), OneBitRule::AsStored,
         kMegabyte, "Only monochrome images can be processed"},
        {"progressive.jpg", bytes(ProgressiveArithmeticJpeg(16384, 16384)), OneBitRule::Threshold,
         kMegabyte, "decoding the picture needs 545" + budget},
        {"dithered.png", bytes(InterlacedPngHeader(16384, 8, 2, 1 << 20)),
         OneBitRule::FloydSteinberg, kMegabyte, "decoding the picture needs 289" + budget},
        {"interlaced.png", bytes(InterlacedRgba16(2048)), OneBitRule::Threshold, kMegabyte, ""},
        {"interlaced.png", bytes(InterlacedRgba16(2048)), OneBitRule::Atkinson, 5 * kMegabyte, ""},
        {"colour.ppm", sparse(TextBytes("P6 16384 16384 255\n"), 19 + side * side * 3),
         OneBitRule::AsStored, kMegabyte, "Only monochrome images can be processed"},
        {"rgb32.bmp", sparse(BmpOf(4096, 32), 54 + 4096 * 4096 * 4), OneBitRule::Threshold,
         3 * kMegabyte, ""},
        {"onebit.bmp", sparse(BmpOf(kSide, 1), 62 + side * side / 8), OneBitRule::Threshold,
         33 * kMegabyte, ""},
        {"onebit.pbm", sparse(TextBytes("P4 16384 16384\n"), 15 + side * side / 8),
         OneBitRule::Threshold, 33 * kMegabyte, ""},
        {"onebit.png", bytes(png_writer::Write(png_writer::Png(kSide, kSide, 1, 0))),
         OneBitRule::Threshold, 33 * kMegabyte, ""},
    };
    TestFolder folder;
    for (const ResourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        c.write(path);
        OneBitOptions options;
        options.rule = c.rule;
        MemoryBudget budget;
        Picture picture;
        std::size_t peak = 0;
        const std::string refusal = RefusalOf([&] {
            const MemoryLimit limit(c.limit);
            PictureLoader loader(path, budget);
            OneBitSink sink(options);
            loader.Decode(sink);
            picture = sink.Take();
            peak = limit.Peak();
        });
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "(loaded)");
            EXPECT_TRUE(picture.IsOneBit());
            EXPECT_EQ(picture.pixels.size(), picture.stride * std::size_t(picture.height));
            EXPECT_LE(peak, c.limit);
        } else {
            EXPECT_THAT(refusal, testing::EndsWith(c.refusal));
        }
        std::filesystem::remove(path);
    }
}

} // namespace
