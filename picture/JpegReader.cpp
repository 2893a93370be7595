#include "picture/JpegReader.h"

#include "picture/PictureFile.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

namespace {

struct HandleFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

class JpegDecoder {
public:
    JpegDecoder(std::span<const std::uint8_t> file, std::string_view name)
        : file_(file), name_(name), handle_(tjInitDecompress())
    {
        if (!handle_)
            throw std::bad_alloc();
    }

    Picture Read();

private:
    [[noreturn]] void Damaged(const std::string& what) const
    {
        RefusePicture(name_, "damaged JPEG file: " + what);
    }
    [[noreturn]] void Unsupported(const std::string& what) const
    {
        RefusePicture(name_, "unsupported JPEG file: " + what);
    }
    // The library's message for what went wrong, in this program's words where they
    // differ: a warning (a file cut short, data the decoder would skip) is damage too.
    [[noreturn]] void Refuse() const;

    std::span<const std::uint8_t> file_;
    std::string_view name_;
    std::unique_ptr<void, HandleFree> handle_;
};

// Whether the frame header, the first SOF marker, names arithmetic coding (SOF9 to
// SOF11, SOF13 to SOF15). Markers are walked as the library walks them: segment by
// segment, stray bytes before a marker skipped.
bool IsArithmeticCoded(std::span<const std::uint8_t> file)
{
    std::size_t at = 2;
    while (at + 4 <= file.size()) {
        const std::uint8_t marker = file[at + 1];
        if (file[at] != 0xFF || marker == 0xFF || marker == 0x00) {
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker >= 0xC9;
        // TEM and RST0 to RST7 stand alone; every other marker is followed by its length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            at += 2;
        else
            at += 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    return false;
}

void JpegDecoder::Refuse() const
{
    const std::string message = tjGetErrorStr2(handle_.get());
    auto has = [&](std::string_view part) { return message.find(part) != std::string::npos; };
    if (has("Premature end") || has("premature end"))
        Damaged("the file ends before the picture does");
    if (has("Unsupported JPEG process"))
        Unsupported("lossless or hierarchical coding");
    if (has("Unsupported JPEG data precision"))
        Unsupported("samples of more than 8 bits");
    if (has("subsampling") || has("Unsupported color conversion"))
        Unsupported("its colour sampling");
    if (has("DNL"))
        Unsupported("a height given after the pixel data (DNL marker)");
    if (has("scans"))
        Unsupported("more than 500 progressive scans");
    std::string what = message;
    if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z')
        what[0] = static_cast<char>(what[0] - 'A' + 'a');
    Damaged(what);
}

Picture JpegDecoder::Read()
{
    // A file cut inside the start marker is damaged; one with other bytes is no JPEG.
    constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF};
    const std::size_t start = std::min(file_.size(), sizeof kStart);
    if (!std::equal(file_.begin(), file_.begin() + start, kStart))
        RefusePicture(name_, "not a JPEG file (no JPEG start marker)");
    if (file_.empty())
        Damaged("the file is empty");
    if (start < sizeof kStart)
        Damaged("the file ends inside its start marker");
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle_.get(), file_.data(), file_.size(), &width, &height,
                            &subsampling, &colourspace) != 0)
        Refuse();
    if (width <= 0 || height <= 0)
        Damaged("a picture of no pixels");
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        RefusePicture(name_, kTooLargeText);
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        Unsupported("CMYK colour");
    // Huffman coding spends at least one bit on every 8 x 8 block, so a small file that
    // claims a large picture is refused before its pixels are allocated. Arithmetic
    // coding spends far less on a block of one colour: a sound file may be that small.
    const std::uint64_t blocks = (std::uint64_t(width) + 7) / 8 * ((std::uint64_t(height) + 7) / 8);
    if (blocks > std::uint64_t{file_.size()} * 8 && !IsArithmeticCoded(file_))
        Damaged("too little data for " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels");

    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.storedBits = 32;
    picture.fileBits = colourspace == TJCS_GRAY ? 8 : 24;
    picture.stride = std::size_t(width) * 4;
    picture.pixels = AllocatePixels(name_, width, height, picture.stride * std::size_t(height));
    // The accurate integer transform gives the same pixels on every machine; stopping on
    // a warning keeps a cut or corrupt file from showing made-up rows.
    constexpr int kFlags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle_.get(), file_.data(), file_.size(), picture.pixels.data(), width, 0,
                      height, TJPF_RGBA, kFlags) != 0)
        Refuse();
    return picture;
}

} // namespace

Picture ReadJpegFile(std::span<const std::uint8_t> file, std::string_view name)
{
    return JpegDecoder(file, name).Read();
}
