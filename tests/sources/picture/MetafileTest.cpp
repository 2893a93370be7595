/*
 * Builds small EMF and WMF files in memory, field by field, and checks what ReadMetafile makes of
 * them: a size in pixels, or a refusal with an exact message. The builders write well-formed
 * files, and many of the refusal cases then cut such a file short or overwrite one field at a
 * fixed offset. Those offsets fit just the layouts written here, so a change to a builder has to
 * be carried over to the refusal table.
 */
#include "sources/picture/MetafileReader.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Bytes.h"
#include "tests/support/Refusal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::string_view kName = "crafted.emf";

// An EMF of its header record, with a frame in hundredths of a millimetre, and the
// end-of-file record.
Bytes Emf(std::int32_t frameWidth, std::int32_t frameHeight)
{
    // Whatever is not set below stays 0. That includes the frame's left and top at offsets 24 and
    // 28, which is why its right and bottom can be given as the width and height.
    Bytes bytes(88, 0);
    Put32(bytes, 0, 1);
    Put32(bytes, 4, 88);
    Put32(bytes, 32, static_cast<std::uint32_t>(frameWidth));
    Put32(bytes, 36, static_cast<std::uint32_t>(frameHeight));
    Put32(bytes, 40, 0x464D4520);
    Put32(bytes, 44, 0x10000);
    // The file's length: 88 bytes of header and 20 of end record. The number of records follows.
    Put32(bytes, 48, 108);
    Put32(bytes, 52, 2);
    // The end record: type 14, 20 bytes long, no palette entries, the offset where they would
    // start, and the length repeated as its last field.
    for (std::uint32_t field : {14u, 20u, 0u, 16u, 20u})
        Append32(bytes, field);
    return bytes;
}

// Offset of the end record's length field, which follows the record's 4-byte type.
constexpr std::size_t kEmfEofSize = 88 + 4;

// A WMF's standard header, a SetWindowExt record and the end record.
Bytes Wmf(std::int16_t extentWidth, std::int16_t extentHeight)
{
    Bytes bytes;
    for (std::uint16_t field : {1, 9, 0x300})
        Append16(bytes, field);
    // WMF lengths count 16-bit words: 9 of header, 5 of extent record and 3 of end record make 17
    // words, or 34 bytes.
    Append32(bytes, 9 + 5 + 3);
    Append16(bytes, 0);
    Append32(bytes, 5);
    Append16(bytes, 0);
    Append32(bytes, 5);
    Append16(bytes, 0x020C);
    // The record holds its parameters in reverse order, height before width. Swapped, the 300 x
    // 200 case would read as 200 x 300.
    Append16(bytes, static_cast<std::uint16_t>(extentHeight));
    Append16(bytes, static_cast<std::uint16_t>(extentWidth));
    Append32(bytes, 3);
    Append16(bytes, 0);
    return bytes;
}

// A placeable header of a box in units of 1/1440 inch before a standard WMF.
Bytes PlaceableWmf(std::int16_t right, std::int16_t bottom)
{
    Bytes bytes;
    Append32(bytes, 0x9AC6CDD7);
    const std::uint16_t fields[] = {
        0, 0, 0, static_cast<std::uint16_t>(right), static_cast<std::uint16_t>(bottom), 1440, 0, 0};
    for (std::uint16_t field : fields)
        Append16(bytes, field);
    std::uint32_t checksum = 0;
    // The checksum is the exclusive or of the ten little-endian words before it, so it has to be
    // computed after the box is written.
    for (std::size_t at = 0; at < 20; at += 2)
        checksum ^= bytes[at] | bytes[at + 1] << 8;
    Append16(bytes, checksum);
    // The 1 x 1 window extent differs from the box on purpose: a size taken from the wrong one of
    // the two shows up in the size test.
    const Bytes body = Wmf(1, 1);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

struct SizeCase {
    const char* name;
    Bytes file;
    int width;
    int height;
};

TEST(MetafileReader, SizeIsTakenAtNinetySixPixelsPerInch)
{
    // A frame of 2540 hundredths of a millimetre is one inch, so 96 pixels, and 2880 / 1440 is two
    // inches, so 192. A WMF without a placeable header gives no unit, and its extent counts as
    // pixels.
    const SizeCase cases[] = {
        {"EMF of 1 x 0.5 inch", Emf(2540, 1270), 96, 48},
        {"placeable WMF of 2 x 1 inch", PlaceableWmf(2880, 1440), 192, 96},
        {"WMF with a window extent", Wmf(300, 200), 300, 200},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = ReadMetafile(c.file, kName);
        EXPECT_EQ(picture.kind, PictureKind::Metafile);
        EXPECT_EQ(picture.storedBits, 0);
        EXPECT_TRUE(picture.pixels.empty());
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
    }
}

std::string Refusal(const Bytes& file)
{
    return RefusalOf([&] { ReadMetafile(file, kName); });
}

struct RefusalCase {
    const char* name;
    Bytes file;
    const char* message;
};

TEST(MetafileReader, DamagedOrForeignFilesAreRefused)
{
    const Bytes emf = Emf(2540, 1270);
    const Bytes wmf = Wmf(300, 200);
    const Bytes placeable = PlaceableWmf(2880, 1440);
    // A frame of 10 units is 10 * 96 / 2540, about 0.38 pixel, and comes to nothing; one of 200
    // inches is 19200 pixels, above the limit of 16384. In the WMF cases, offset 18 is the first
    // record's length, the last 6 bytes are the end record, and offset 20 of a placeable file is
    // its checksum.
    const RefusalCase cases[] = {
        {"a BMP file", OneBitBmp{{"#"}}.Bytes(), "not a metafile (no EMF or WMF header)"},
        {"empty file", Bytes(), "not a metafile (no EMF or WMF header)"},
        {"EMF without its end record", Prefix(emf, 88),
         "damaged EMF file: file ends before its end-of-file record"},
        {"EMF record past the end", With32(emf, kEmfEofSize, 2000),
         "damaged EMF file: record at offset 88 runs past the end of the file"},
        {"EMF record of no length", With32(emf, kEmfEofSize, 0),
         "damaged EMF file: record at offset 88 is shorter than its header"},
        {"EMF record of an odd length", With32(emf, kEmfEofSize, 18),
         "damaged EMF file: record at offset 88 has a length that is not a multiple of 4"},
        {"EMF header longer than the file", With32(emf, 4, 4000),
         "damaged EMF file: record at offset 0 runs past the end of the file"},
        {"EMF header record too short", With32(emf, 4, 80),
         "damaged EMF file: header record is shorter than 88 bytes"},
        {"second EMF header", With32(emf, 88, 1),
         "damaged EMF file: header record out of place at offset 88"},
        {"EMF of an empty frame", Emf(0, 1270), "damaged EMF file: empty picture frame"},
        {"EMF of a frame smaller than a pixel", Emf(10, 10),
         "damaged EMF file: empty picture frame"},
        {"placeable WMF of no extent", PlaceableWmf(0, 1440),
         "damaged WMF file: empty picture frame"},
        {"WMF with a window extent of 0, 0", Wmf(0, 0), "damaged WMF file: empty picture frame"},
        {"EMF of a huge frame", Emf(2540 * 200, 1270),
         "picture is larger than 16384 x 16384 pixels"},
        {"WMF without its end record", Prefix(wmf, wmf.size() - 6),
         "damaged WMF file: file ends before its end-of-file record"},
        {"WMF record past the end", With32(wmf, 18, 4000),
         "damaged WMF file: record at offset 18 runs past the end of the file"},
        {"WMF record too short", With32(wmf, 18, 1),
         "damaged WMF file: record at offset 18 is shorter than its header"},
        {"placeable header with a wrong checksum", With16(placeable, 20, 0x1234),
         "damaged WMF file: placeable header checksum does not match"},
        {"placeable header alone", Prefix(placeable, 22),
         "damaged WMF file: no metafile header after the placeable header"},
        {"placeable header cut off", Prefix(placeable, 10),
         "damaged WMF file: file ends inside the placeable header"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(c.file), std::string(kName) + ": " + c.message);
    }
}

} // namespace
