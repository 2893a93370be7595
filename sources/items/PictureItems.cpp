/*
 * Turns one file into a run of equally sized pictures: the frames of a GIF, the tiles of a
 * picture, or the tiles of each frame. The constructor opens the file, settles the form the items
 * share and counts them, so a wrong file or tile size is refused before an item is taken. Next
 * then steps one counter through tiles and frames, cutting from current_, which is replaced when a
 * frame's first tile is due.
 */
#include "sources/items/PictureItems.h"

#include "base/Exception.h"
#include "sources/picture/GifReader.h"
#include "sources/picture/LoadPicture.h"
#include "sources/picture/PictureFile.h"

#include <cctype>
#include <cstring>
#include <span>
#include <utility>

namespace {

// Looks only at the part after the last slash, so a dot in a directory's name does not count. The
// case of the letters is ignored: "a/ANIM.GIF" passes.
bool IsGifName(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::string part = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // A shorter name would make the subtraction below wrap around.
    if (part.size() < 4)
        return false;
    std::string extension = part.substr(part.size() - 4);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".gif";
}

std::string SizeText(std::int32_t width, std::int32_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// Width pixels of one bit from bit first of in, to out from its first bit, the unused
// bits of its last byte 0.
void CopyBits(const std::uint8_t* in, std::size_t inBytes, std::size_t first, std::int32_t width,
              std::uint8_t* out)
{
    // With first 11 and width 6, shift is 3 and from is byte 1: five bits come from that byte and
    // the sixth from the top of the next.
    const std::size_t shift = first % 8;
    const std::uint8_t* from = in + first / 8;
    const std::size_t outBytes = (static_cast<std::size_t>(width) + 7) / 8;
    // Bytes of the row from here on. The last output byte may need no bits of a following byte,
    // and there may be none in the row.
    const std::size_t left = inBytes - first / 8;
    for (std::size_t i = 0; i < outBytes; ++i) {
        unsigned value = static_cast<unsigned>(from[i]) << shift;
        if (shift != 0 && i + 1 < left)
            value |= from[i + 1] >> (8 - shift);
        out[i] = static_cast<std::uint8_t>(value);
    }
    // Width 6 leaves the mask 0xFC. A multiple of 8 must skip this, as its mask would be 0 and
    // clear eight good pixels.
    if (width % 8 != 0)
        out[outBytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
}

} // namespace

// With a picture 64 wide and tiles 16 wide, index 5 is the second tile of the second row: across
// is 4, left 16 and top one tile height. The index is not checked here.
Picture CutTile(const Picture& picture, PictureSize tile, std::size_t index)
{
    const std::size_t across = static_cast<std::size_t>(picture.width / tile.width);
    const std::size_t left = index % across * static_cast<std::size_t>(tile.width);
    const std::size_t top = index / across * static_cast<std::size_t>(tile.height);
    Picture cut = FormLike(picture, tile.width, tile.height);
    cut.pixels.resize(cut.stride * static_cast<std::size_t>(tile.height));
    const std::size_t bytesPerPixel = picture.storedBits / 8;
    for (std::size_t y = 0; y < static_cast<std::size_t>(tile.height); ++y) {
        const std::uint8_t* row = picture.pixels.data() + (top + y) * picture.stride;
        std::uint8_t* out = cut.pixels.data() + y * cut.stride;
        // A tile of one-bit pixels can start in the middle of a byte; deeper pixels start on a
        // byte and are copied as they are.
        if (picture.storedBits == 1)
            CopyBits(row, picture.stride, left, tile.width, out);
        else
            std::memcpy(out, row + left * bytesPerPixel, cut.stride);
    }
    return cut;
}

// The reader is made from the bytes that file returns, so it is empty until they are read. Being
// declared after file, it is destroyed first.
struct PictureItems::Frames {
    explicit Frames(const std::string& fileName) : file(fileName) {}

    PictureFile file;
    std::optional<GifFrameReader> reader;
};

PictureItems::PictureItems(const std::string& fileName, const ItemOptions& options,
                           const MemoryBudget& budget)
    : fileName_(fileName), budget_(budget), tile_(options.tile)
{
    std::size_t pictures = 1;
    if (options.frames) {
        // Standard input is a GIF by its signature, as it is for a picture.
        const bool standardInput = fileName == kStandardInputName;
        // A named file is judged by its name before it is opened; standard input has no such name,
        // so its first three bytes decide below.
        if (!standardInput && !IsGifName(fileName))
            RefusePicture(fileName, "only a GIF file has frames");
        frames_ = std::make_unique<Frames>(fileName);
        const std::span<const std::uint8_t> bytes = frames_->file.Read(frames_->file.Size());
        if (standardInput && (bytes.size() < 3 || std::memcmp(bytes.data(), "GIF", 3) != 0))
            RefusePicture(fileName, "only a GIF file has frames");
        const GifFrameReader& reader = frames_->reader.emplace(bytes, fileName, budget);
        delays_ = reader.Delays();
        pictures = reader.Count();
        form_ = reader.Form();
        held_ = reader.HeldBytes();
    } else {
        current_ = PictureLoader(fileName, budget).Decode();
        form_ = FormOf(current_);
    }
    // Taken before form_ shrinks to one tile, since the whole frame or picture stays in memory
    // while tiles are cut from it.
    source_ = form_.stride * std::uint64_t(form_.height);
    if (tile_) {
        if (form_.storedBits == 0)
            RefusePicture(fileName, "a metafile has no pixels to cut into tiles", kResaveStep);
        if (form_.width % tile_->width != 0 || form_.height % tile_->height != 0)
            RefusePicture(fileName,
                          "a picture of " + SizeText(form_.width, form_.height) +
                              " pixels does not divide into tiles of " +
                              SizeText(tile_->width, tile_->height) + " pixels",
                          kTileStep);
        // A picture of 128 x 64 in tiles of 32 x 32 gives 4 * 2 = 8; with 10 frames count_ becomes
        // 80.
        tilesPerPicture_ = static_cast<std::size_t>(form_.width / tile_->width) *
                           static_cast<std::size_t>(form_.height / tile_->height);
        form_ = FormLike(form_, tile_->width, tile_->height);
    }
    count_ = pictures * tilesPerPicture_;
}

// Defined here, where Frames is complete, as unique_ptr needs to delete it.
PictureItems::~PictureItems() = default;

Picture PictureItems::Next()
{
    // Without tiles this is 0 on each call, so each call composes a frame. With 4 tiles per frame,
    // calls 1, 5 and 9 do.
    const std::size_t tile = next_ % tilesPerPicture_;
    ++next_;
    if (frames_ && tile == 0) {
        // The frame before is let go before the next is composed.
        current_ = Picture();
        current_ = frames_->reader->Next();
    }
    // An untiled item is moved out, not copied: a frame is replaced on the next call, and a still
    // picture is the only item.
    if (!tile_)
        return std::move(current_);
    return CutTile(current_, *tile_, tile);
}

void PictureItems::CheckKept(std::uint64_t bytesPerItem) const
{
    // A single item makes no table, so nothing is checked for it.
    if (count_ < 2)
        return;
    const std::string items = std::to_string(count_) + (tile_     ? " tiles"
                                                        : frames_ ? " frames"
                                                                  : " pictures");
    CheckMemory(held_ + source_ + count_ * (bytesPerItem + kItemOverheadBytes), budget_, fileName_,
                "the table of " + items);
}
