/*
 * Measures EMF and WMF files without drawing them: the result is a size in pixels and no pixel
 * data. Recognise must run first, because ReadEmf and ReadWmf read the fixed header fields without
 * checking that the file holds them. Each of the two then walks the records up to the end-of-file
 * record and refuses a file whose records do not fit in it. Sizes pass through Reader::Checked,
 * which turns down empty and oversized ones. The header-only path stops after Recognise and sets
 * no size.
 */
#include "sources/picture/MetafileReader.h"

#include "sources/picture/LittleEndian.h"
#include "sources/picture/PictureFile.h"

#include <cstdlib>
#include <string>

namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::uint64_t kEmfMinHeaderSize = 88;
constexpr std::uint64_t kEmfRecordHeaderSize = 8;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint64_t kPlaceableSize = 22;
constexpr std::uint64_t kWmfHeaderSize = 18;
constexpr std::uint32_t kWmfHeaderWords = 9;
constexpr std::uint32_t kMetaEof = 0x0000;
constexpr std::uint32_t kMetaSetWindowExt = 0x020C;
constexpr std::uint64_t kWmfRecordHeaderWords = 3;

constexpr std::int64_t kPixelsPerInch = 96;
constexpr std::int64_t kHundredthsOfMmPerInch = 2540;

struct MetafileSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Reads fields at byte offsets without a range check, so callers compare with Size() first. It
// holds only views of the bytes and the name, and both must outlive it.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, std::string_view name) : bytes_(bytes), name_(name)
    {
    }

    std::uint64_t Size() const { return bytes_.size(); }
    std::uint32_t U16(std::uint64_t at) const { return LittleEndian16(bytes_, at); }
    std::uint32_t U32(std::uint64_t at) const { return LittleEndian32(bytes_, at); }
    // The cast to 16 bits comes first so that the sign carries over: 0xFFFF becomes -1, not 65535.
    std::int32_t I16(std::uint64_t at) const { return static_cast<std::int16_t>(U16(at)); }
    std::int32_t I32(std::uint64_t at) const { return static_cast<std::int32_t>(U32(at)); }

    [[noreturn]] void Damaged(std::string_view kind, const std::string& what) const
    {
        RefusePicture(name_, "damaged " + std::string(kind) + " file: " + what);
    }

    // Takes the sides in 64 bits so that the limits are tested before the narrowing to 32 bits
    // could change a value.
    MetafileSize Checked(std::string_view kind, std::int64_t width, std::int64_t height) const
    {
        // A frame smaller than a pixel leaves nothing to show.
        if (width <= 0 || height <= 0)
            Damaged(kind, "empty picture frame");
        if (width > kMaxPictureSide || height > kMaxPictureSide)
            RefusePicture(name_, kTooLargeText);
        return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::string_view name_;
};

bool IsEmf(const Reader& file)
{
    // The size test stands first: a short file stops there, before a field beyond its end is read.
    return file.Size() >= kEmfMinHeaderSize && file.U32(0) == kEmrHeader &&
           file.U32(40) == kEmfSignature;
}

MetafileSize ReadEmf(const Reader& file)
{
    if (file.U32(4) < kEmfMinHeaderSize)
        file.Damaged("EMF", "header record is shorter than " + std::to_string(kEmfMinHeaderSize) +
                                " bytes");
    // The frame, in hundredths of a millimetre, is the picture's size on paper.
    const std::int64_t frameWidth = std::int64_t{file.I32(32)} - file.I32(24);
    const std::int64_t frameHeight = std::int64_t{file.I32(36)} - file.I32(28);
    // Multiplying before dividing, in 64 bits, loses only the last fraction: a frame 5080 wide
    // gives 5080 * 96 / 2540 = 192 pixels. One 26 wide gives 0, which Checked refuses.
    const MetafileSize size =
        file.Checked("EMF", frameWidth * kPixelsPerInch / kHundredthsOfMmPerInch,
                     frameHeight * kPixelsPerInch / kHundredthsOfMmPerInch);

    // Once checked, a length is at least 8, so each step moves forward and the walk ends. Offsets
    // are 64-bit and lengths come from 32-bit fields, so at + length does not wrap.
    for (std::uint64_t at = 0; at + kEmfRecordHeaderSize <= file.Size();) {
        const std::uint32_t type = file.U32(at);
        const std::uint64_t length = file.U32(at + 4);
        if (length < kEmfRecordHeaderSize)
            file.Damaged("EMF",
                         "record at offset " + std::to_string(at) + " is shorter than its header");
        if (length % 4 != 0)
            file.Damaged("EMF", "record at offset " + std::to_string(at) +
                                    " has a length that is not a multiple of 4");
        if (at + length > file.Size())
            file.Damaged("EMF", "record at offset " + std::to_string(at) +
                                    " runs past the end of the file");
        // The two sides must agree: the record at offset 0 is a header, and no later record may be
        // one.
        if ((at == 0) != (type == kEmrHeader))
            file.Damaged("EMF", "header record out of place at offset " + std::to_string(at));
        if (type == kEmrEof)
            return size;
        at += length;
    }
    file.Damaged("EMF", "file ends before its end-of-file record");
}

// Tests for a WMF header at the given offset: 0 for a bare file, 22 behind a placeable header. The
// 9 words it must state are the 18 bytes of kWmfHeaderSize.
bool HasWmfHeader(const Reader& file, std::uint64_t at)
{
    if (at + kWmfHeaderSize > file.Size())
        return false;
    const std::uint32_t type = file.U16(at);
    const std::uint32_t version = file.U16(at + 4);
    return (type == 1 || type == 2) && file.U16(at + 2) == kWmfHeaderWords &&
           (version == 0x0100 || version == 0x0300);
}

MetafileSize ReadWmf(const Reader& file, bool placeable)
{
    MetafileSize size;
    if (placeable) {
        // The checksum is the XOR of the ten 16-bit words at offsets 0 to 18, and is stored in the
        // word after them.
        std::uint32_t checksum = 0;
        for (std::uint64_t at = 0; at < 20; at += 2)
            checksum ^= file.U16(at);
        if (checksum != file.U16(20))
            file.Damaged("WMF", "placeable header checksum does not match");
        // Must be tested before it divides the sides below.
        const std::int64_t unitsPerInch = file.U16(14);
        if (unitsPerInch == 0)
            file.Damaged("WMF", "placeable header gives 0 units per inch");
        const std::int64_t width = std::int64_t{file.I16(10)} - file.I16(6);
        const std::int64_t height = std::int64_t{file.I16(12)} - file.I16(8);
        // The box may have its edges swapped, so only the distance between them counts. For
        // example, 2000 units at 1440 per inch give 2000 * 96 / 1440 = 133 pixels.
        size = file.Checked("WMF", std::abs(width) * kPixelsPerInch / unitsPerInch,
                            std::abs(height) * kPixelsPerInch / unitsPerInch);
    }

    const std::uint64_t header = placeable ? kPlaceableSize : 0;
    // True from the start for a placeable file, so its window extents are ignored. In a bare file
    // the first window extent sets this, and later ones change nothing.
    bool haveExtent = placeable;
    // Record lengths count 16-bit words, header included, so a record of 5 words takes 10 bytes.
    // The smallest has 3 words: a 32-bit length and a 16-bit function.
    for (std::uint64_t at = header + kWmfHeaderSize;
         at + 2 * kWmfRecordHeaderWords <= file.Size();) {
        const std::uint64_t words = file.U32(at);
        const std::uint32_t function = file.U16(at + 4);
        if (words < kWmfRecordHeaderWords)
            file.Damaged("WMF",
                         "record at offset " + std::to_string(at) + " is shorter than its header");
        if (at + 2 * words > file.Size())
            file.Damaged("WMF", "record at offset " + std::to_string(at) +
                                    " runs past the end of the file");
        if (function == kMetaEof) {
            // A bare file that never gave an extent still has size 0 x 0 here, which must not be
            // returned as a picture.
            if (!haveExtent)
                file.Damaged("WMF", "empty picture frame");
            return size;
        }
        // Without a placeable header the window extent is the picture's size.
        if (function == kMetaSetWindowExt && !haveExtent && words >= kWmfRecordHeaderWords + 2) {
            // The two parameters follow the 6-byte record header, height first at 6 and width at
            // 8, hence the minimum of 5 words. Extents may be negative when an axis is flipped.
            // One unit counts as one pixel.
            size = file.Checked("WMF", std::abs(file.I16(at + 8)), std::abs(file.I16(at + 6)));
            haveExtent = true;
        }
        at += 2 * words;
    }
    file.Damaged("WMF", "file ends before its end-of-file record");
}

// Which kind of metafile the first bytes show; refuses anything else.
enum class Layout { Emf, Wmf, PlaceableWmf };

// Picks the layout and makes sure the header fields for it are present. A file that starts with
// the placeable key is reported as a damaged WMF from then on, not as an unknown file.
Layout Recognise(const Reader& file, std::string_view name)
{
    if (IsEmf(file))
        return Layout::Emf;
    const bool placeable = file.Size() >= 4 && file.U32(0) == kPlaceableKey;
    if (placeable && file.Size() < kPlaceableSize)
        file.Damaged("WMF", "file ends inside the placeable header");
    if (!HasWmfHeader(file, placeable ? kPlaceableSize : 0)) {
        if (placeable)
            file.Damaged("WMF", "no metafile header after the placeable header");
        RefusePicture(name, "not a metafile (no EMF or WMF header)");
    }
    return placeable ? Layout::PlaceableWmf : Layout::Wmf;
}

} // namespace

Picture ReadMetafile(std::span<const std::uint8_t> bytes, std::string_view name)
{
    const Reader file(bytes, name);
    const Layout layout = Recognise(file, name);
    const MetafileSize size =
        layout == Layout::Emf ? ReadEmf(file) : ReadWmf(file, layout == Layout::PlaceableWmf);
    Picture picture;
    picture.kind = PictureKind::Metafile;
    picture.width = size.width;
    picture.height = size.height;
    return picture;
}

PictureHeader ReadMetafileHeader(std::span<const std::uint8_t> head, std::uint64_t,
                                 std::string_view name)
{
    // Called for its refusals; the layout is not needed. The size stays unset, because head may
    // end before the record that gives a bare WMF its extent.
    Recognise(Reader(head, name), name);
    PictureHeader header;
    header.kind = PictureKind::Metafile;
    return header;
}
