/*
 * Checks how a file on disk becomes a picture or a refusal. Each test puts its files into a folder
 * of its own, then either loads a path in one call with LoadPicture or builds a PictureLoader,
 * which has the header ready once constructed and gives the pixels on Decode. Expected refusals
 * are compared as whole text, the path followed by the cause, so a change of wording in a reader
 * shows up here. The files are copied samples, small bitmaps written on the spot, or sparse files
 * where a great size matters.
 */
#include "sources/picture/LoadPicture.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Bytes.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace {

struct KindCase {
    const char* source;
    const char* fileName;
    PictureKind kind;
    int width;
    int height;
    bool oneBit;
};

// Icons as ImageMagick writes them (two sizes, 32-bit DIBs); metafiles of 2 x 1 and
// 1.5 x 1 inch; one-bit PNG and PBM files, and pictures of more bits in every new kind.
TEST(LoadPicture, ExtensionPicksTheReaderInAnyCase)
{
    // The metafile sizes follow from 96 pixels to the inch: 2 x 1 inch gives 192 x 96, and 1.5 x 1
    // inch gives 144 x 96.
    const KindCase cases[] = {
        {"bmp/good/pal1.bmp", "a.bmp", PictureKind::Bitmap, 127, 64, true},
        {"bmp/good/rgb24.bmp", "b.BMP", PictureKind::Bitmap, 127, 64, false},
        {"picture/two-sizes.ico", "c.Ico", PictureKind::Icon, 32, 32, false},
        {"picture/drawing.emf", "e.EMF", PictureKind::Metafile, 192, 96, false},
        {"picture/drawing.wmf", "f.wmf", PictureKind::Metafile, 144, 96, false},
        {"png/onebit-grey.png", "g.png", PictureKind::Bitmap, 10, 16, true},
        {"png/onebit-palette.png", "h.PNG", PictureKind::Bitmap, 10, 16, true},
        {"png/suite/basn2c08.png", "i.png", PictureKind::Bitmap, 32, 32, false},
        {"jpeg/grey.jpg", "j.jpg", PictureKind::Bitmap, 16, 8, false},
        {"jpeg/colour.jpg", "k.JPEG", PictureKind::Bitmap, 32, 16, false},
        {"pnm/frame-raw.pbm", "l.pbm", PictureKind::Bitmap, 10, 16, true},
        {"pnm/ramp-plain.pgm", "m.pgm", PictureKind::Bitmap, 4, 2, false},
        {"pnm/colour-raw.ppm", "n.ppm", PictureKind::Bitmap, 2, 2, false},
        {"pnm/frame-plain.pbm", "o.pnm", PictureKind::Bitmap, 10, 16, true},
        {"xbm/frame.xbm", "p.XBM", PictureKind::Bitmap, 10, 16, true},
    };
    TestFolder folder;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        // Without a copy option this throws when the target exists, so the file names in the table
        // must all differ, as they share one folder.
        std::filesystem::copy_file(std::string(LCDPAGE_TEST_DATA "/") + c.source,
                                   folder.File(c.fileName));
        const Picture picture = LoadPicture(folder.File(c.fileName));
        EXPECT_EQ(picture.kind, c.kind);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.IsOneBit(), c.oneBit);
    }
}

TEST(LoadPicture, FilesOfTheWrongKindOrNoKindAreRefusedByName)
{
    TestFolder folder;
    const OneBitBmp bmp{{"#."}};
    // The same small BMP goes under every name, so only the extension decides which reader gets it
    // and what that reader misses.
    for (const char* name : {"picture.tga", "picture", "bitmap.ico", "bitmap.emf", "icon.bmp",
                             "bitmap.png", "bitmap.jpg", "bitmap.ppm", "bitmap.gif"})
        bmp.Write(folder.File(name));
    // The loop above has already written a BMP to this name, so the copy must be told to replace
    // it; here an icon has to reach the BMP reader.
    std::filesystem::copy_file(LCDPAGE_TEST_DATA "/picture/two-sizes.ico", folder.File("icon.bmp"),
                               std::filesystem::copy_options::overwrite_existing);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"picture.tga", "unknown picture file extension \".tga\" (it reads .bmp, .ico, .emf, "
                        ".wmf, .png, .jpg, .jpeg, .pbm, .pgm, .ppm, .pnm, .xbm or .gif)"},
        {"picture", "no file extension to tell the kind of picture (.bmp, .ico, .emf, .wmf, "
                    ".png, .jpg, .jpeg, .pbm, .pgm, .ppm, .pnm, .xbm or .gif)"},
        {"bitmap.ico", "not an icon file (no icon directory)"},
        {"bitmap.emf", "not a metafile (no EMF or WMF header)"},
        {"icon.bmp", "not a BMP file (no \"BM\" signature)"},
        {"bitmap.png", "not a PNG file (no PNG signature)"},
        {"bitmap.jpg", "not a JPEG file (no JPEG start marker)"},
        {"bitmap.ppm", "not a PBM, PGM or PPM file (no P1 to P6 signature)"},
        {"bitmap.gif", "not a GIF file (no GIF signature)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RefusalOf([&] { LoadPicture(folder.File(c.name)); }),
                  folder.File(c.name) + ": " + c.message);
    }
}

TEST(LoadPicture, OnlyRegularFilesOfAPictureSizeAreRead)
{
    TestFolder folder;
    const std::string fifo = folder.File("fifo.bmp");
    // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a writer,
    // so a loader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = folder.File("folder.bmp");
    std::filesystem::create_directory(directory);
    const std::string device = folder.File("zero.bmp");
    // The link has to be followed to see that it leads to a device, and reading that device would
    // never come to an end.
    std::filesystem::create_symlink("/dev/zero", device);
    // Larger than the largest picture with its headers; sparse, so it costs no disk.
    const std::string huge = folder.File("huge.bmp");
    OneBitBmp{{"#"}}.Write(huge);
    // One byte more than 1 GiB and 1 MiB: 1073741824 + 1048576 + 1 = 1074790401, the number in the
    // expected message. The file is written first because resize_file needs one that exists.
    std::filesystem::resize_file(huge, (std::uintmax_t{1} << 30) + (std::uintmax_t{1} << 20) + 1);

    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {fifo, "not a regular file"},
        {directory, "not a regular file"},
        {device, "not a regular file"},
        {folder.File("missing.bmp"), "cannot open the file: No such file or directory"},
        {huge, "file is too large for a picture (1074790401 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RefusalOf([&] { LoadPicture(c.path); }), c.path + ": " + c.message);
    }
}

// A BMP file of 40-byte info header and no palette, followed by `pixelBytes` bytes.
Bytes DeepBmp(std::int32_t width, std::int32_t height, std::uint16_t bitCount)
{
    // 14 bytes of file header and 40 of info header, which is also the pixel offset stored at 10.
    // Fields not set stay 0, among them the compression, which means plain pixels. The result ends
    // where the pixels would begin; a caller that wants them makes the file longer.
    Bytes bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 10, 54);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, static_cast<std::uint32_t>(width));
    Put32(bytes, 22, static_cast<std::uint32_t>(height));
    Put16(bytes, 26, 1);
    Put16(bytes, 28, bitCount);
    return bytes;
}

// The header tells what the conversion needs before any pixel is decoded: a
// 16384 x 16384 picture of 32 bits (1 GiB, sparse here) is known not to be one bit.
TEST(PictureLoader, HeaderIsKnownBeforeThePixelsAreRead)
{
    TestFolder folder;
    const std::string deep = folder.File("deep.bmp");
    OneBitBmp::WriteBytes(deep, DeepBmp(16384, 16384, 32));
    // Exactly the pixels declared: 16384 x 16384 x 4 bytes is 1 GiB, and rows of 32-bit pixels
    // need no padding. A shorter file would be refused for its missing pixels.
    std::filesystem::resize_file(deep, 54 + (std::uintmax_t{1} << 30));
    const PictureLoader loader(deep);
    EXPECT_EQ(loader.Header().kind, PictureKind::Bitmap);
    EXPECT_EQ(loader.Header().width, 16384);
    EXPECT_EQ(loader.Header().height, 16384);
    EXPECT_EQ(loader.Header().fileBits, 32);
    EXPECT_FALSE(loader.Header().oneBit);

    const std::string logo = folder.File("logo.bmp");
    OneBitBmp{{"#..", "...", "..#"}}.Write(logo);
    PictureLoader oneBit(logo);
    EXPECT_TRUE(oneBit.Header().oneBit);
    EXPECT_EQ(oneBit.Header().height, 3);
    const Picture picture = oneBit.Decode();
    EXPECT_TRUE(picture.IsOneBit());
    // One byte a row, top row first, with the leftmost pixel in the highest bit and dark pixels
    // set: "#.." is 1000 0000, or 0x80, and "..#" is 0010 0000, or 0x20.
    EXPECT_EQ(picture.pixels, (std::vector<std::uint8_t>{0x80, 0x00, 0x20}));
}

// What the header shows to be wrong is refused before the rest of the file is read:
// the messages are those of the whole reader.
TEST(PictureLoader, HeaderRefusesWhatTheReaderRefuses)
{
    TestFolder folder;
    // 40 bytes hold the file header and only 26 of the info header's 40 bytes.
    const Bytes cut = Prefix(DeepBmp(4, 2, 24), 40);
    // Sound headers with nothing after them, though 4 pixels of 24 bits take 12 bytes a row, so 24
    // bytes are due.
    Bytes noPixels = DeepBmp(4, 2, 24);
    // planes.bmp has no pixels either, yet its plane count is what must be named: that check has
    // to come before the one on the file's length.
    const struct {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"cut.bmp", cut, "damaged BMP file: file ends inside the info header"},
        {"short.bmp", noPixels, "damaged BMP file: pixel data runs past the end of the file"},
        {"planes.bmp", With16(DeepBmp(4, 2, 24), 26, 3),
         "damaged BMP file: number of planes is 3, not 1"},
        {"empty.ico", Bytes(), "not an icon file (no icon directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneBitBmp::WriteBytes(folder.File(c.name), c.file);
        // Only the constructor runs here. Decode is never called, so a fault found no earlier than
        // decoding would fail the test.
        EXPECT_EQ(RefusalOf([&] { PictureLoader loader(folder.File(c.name)); }),
                  folder.File(c.name) + ": " + c.message);
    }
}

} // namespace
