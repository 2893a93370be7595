/*
 * Turns the bytes of an icon file into one picture, and recognises such a file from its first
 * bytes. Both entry points start from the same directory test; the full read then walks the
 * entries, checking each one's byte range while it keeps the best candidate. Only that candidate's
 * bytes are decoded, and their first bytes, not the directory, decide between the PNG path and the
 * DIB path. No state is kept between calls.
 */
#include "sources/picture/IconReader.h"

#include "sources/picture/BmpReader.h"
#include "sources/picture/LittleEndian.h"
#include "sources/picture/PictureFile.h"
#include "sources/picture/PngReader.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::uint64_t kDirectorySize = 6;
constexpr std::uint64_t kEntrySize = 16;
// The signature, the IHDR chunk's length and type, then its width and height.
constexpr std::uint64_t kPngHeaderSize = 24;

// Does no bounds check: the caller must know that at + 3 lies inside bytes.
std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::uint64_t at)
{
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

[[noreturn]] void Damaged(std::string_view name, const std::string& what)
{
    RefusePicture(name, "damaged icon file: " + what);
}

struct Entry {
    std::uint64_t pixels = 0; // width x height as the directory gives them
    std::uint32_t bitCount = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

Picture ReadPngEntry(std::span<const std::uint8_t> png, std::string_view name)
{
    // The size test comes first, so the comparison at offset 12 and the reads up to byte 23 stay
    // in range.
    if (png.size() < kPngHeaderSize || !std::equal(png.begin() + 12, png.begin() + 16, "IHDR"))
        Damaged(name, "PNG image without its header");
    const std::uint32_t width = BigEndian32(png, 16);
    const std::uint32_t height = BigEndian32(png, 20);
    if (width == 0 || height == 0)
        Damaged(name, "PNG image of no pixels");
    // The sides are judged from the header alone, before ReadPngFile is given the data.
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        RefusePicture(name, kTooLargeText);
    // An icon shows its PNG image as the colours it holds, whatever depth they were stored at.
    return AsIcon(ReadPngFile(png, name), name);
}

bool HasDirectory(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= kDirectorySize && LittleEndian16(bytes, 0) == 0 &&
           LittleEndian16(bytes, 2) == 1;
}

} // namespace

PictureHeader ReadIconHeader(std::span<const std::uint8_t> head, std::uint64_t,
                             std::string_view name)
{
    if (!HasDirectory(head))
        RefusePicture(name, "not an icon file (no icon directory)");
    PictureHeader header;
    header.kind = PictureKind::Icon;
    return header;
}

Picture ReadIconFile(std::span<const std::uint8_t> file, std::string_view name)
{
    if (!HasDirectory(file))
        RefusePicture(name, "not an icon file (no icon directory)");
    const std::uint64_t count = LittleEndian16(file, 4);
    if (count == 0)
        Damaged(name, "the icon directory has no entries");
    // With one entry the images can start at 22 at the earliest; the largest 16-bit count, 65535,
    // gives 1048566.
    const std::uint64_t imagesStart = kDirectorySize + count * kEntrySize;
    if (imagesStart > file.size())
        Damaged(name, "the icon directory runs past the end of the file");

    // Its zero pixels lose to the first entry, which has at least 1, so an entry is chosen
    // whenever the loop completes.
    Entry largest;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = kDirectorySize + i * kEntrySize;
        Entry entry;
        // A width or height of 0 stands for 256.
        const std::uint64_t width = file[at] == 0 ? 256 : file[at];
        const std::uint64_t height = file[at + 1] == 0 ? 256 : file[at + 1];
        entry.pixels = width * height;
        entry.bitCount = LittleEndian16(file, at + 6);
        entry.size = LittleEndian32(file, at + 8);
        entry.offset = LittleEndian32(file, at + 12);
        // One bad entry refuses the whole file, even if another would be chosen. The sum is
        // 64-bit, so two 32-bit values cannot wrap past the check.
        if (entry.size == 0 || entry.offset < imagesStart ||
            entry.offset + entry.size > file.size())
            Damaged(name, "icon entry " + std::to_string(i + 1) + " lies outside the file");
        // Of two 32 x 32 entries with bit counts 8 and 32, the second wins; on a full tie the
        // earlier entry stays.
        if (entry.pixels > largest.pixels ||
            (entry.pixels == largest.pixels && entry.bitCount > largest.bitCount))
            largest = entry;
    }

    const std::span<const std::uint8_t> bytes = file.subspan(largest.offset, largest.size);
    if (bytes.size() >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()))
        return ReadPngEntry(bytes, name);
    return ReadIconDib(bytes, name);
}
