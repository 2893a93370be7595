#include "picture/LoadPicture.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Bytes.h"
#include "tests/support/JpegFrame.h"
#include "tests/support/PngWriter.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <string>

// Every allocation of this program goes through here, so that a test can refuse any
// single allocation larger than a ceiling, as a memory limit would. Kept out of line:
// inlined into the tests, they mislead GCC's buffer-size warnings.
namespace {
std::size_t gCeiling = std::numeric_limits<std::size_t>::max();
} // namespace

[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (size > gCeiling)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

class MemoryCeiling {
public:
    explicit MemoryCeiling(std::size_t bytes) { gCeiling = bytes; }
    MemoryCeiling(const MemoryCeiling&) = delete;
    MemoryCeiling& operator=(const MemoryCeiling&) = delete;
    ~MemoryCeiling() { gCeiling = std::numeric_limits<std::size_t>::max(); }
};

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

} // namespace
