#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A picture file as several pictures of one size for one table: a GIF's frames, the
// tiles cut from a sheet, or both. Plain C++, no Qt.

struct ItemOptions {
    // Every frame of a GIF, as it is shown.
    bool frames = false;
    // The picture, or each frame, cut into tiles of this size, left to right, then top
    // to bottom.
    std::optional<PictureSize> tile;

    // Whether a file becomes a table of items rather than one picture.
    bool Table() const { return frames || tile.has_value(); }
};

// What a table keeps of each item besides its pixels: the picture's fields and its two
// blocks of memory, and the view the text is written through.
constexpr std::uint64_t kItemOverheadBytes = sizeof(Picture) + 96;

// The pictures of one file, in order: frame after frame, and in each the tiles. Only
// one frame is held at a time, composed when its first item is taken, and a tile is
// cut from it as it is taken, so that the file is gone through once whatever the
// tiles' size.
class PictureItems {
public:
    // Opens the file and counts the items; a GIF's frames are counted without decoding
    // them. Throws Exception "<fileName>: <what is wrong>": frames of a file that is not
    // a GIF, a picture that the tiles do not divide.
    PictureItems(const std::string& fileName, const ItemOptions& options,
                 const MemoryBudget& budget);
    PictureItems(const PictureItems&) = delete;
    PictureItems& operator=(const PictureItems&) = delete;
    ~PictureItems();

    std::size_t Count() const { return count_; }
    // Every item's form, without pixels: its size, depth and colours.
    const Picture& Form() const { return form_; }
    // With frames: how long each frame shows, in hundredths of a second; else empty.
    const std::vector<std::uint16_t>& Delays() const { return delays_; }
    // Refuses, naming the file and the budget, a table of Count() items kept at
    // bytesPerItem each (with kItemOverheadBytes) beside what taking them holds: for
    // the caller to ask before it takes the first.
    void CheckKept(std::uint64_t bytesPerItem) const;
    // Item k on the k-th call, Count() calls; it keeps the picture's depth and colours.
    Picture Next();
    // What taking the items holds beside the one taken: the frame or picture tiles are
    // cut from, and what composing a GIF's frames works on.
    std::uint64_t HeldBytes() const { return held_ + (tile_ ? source_ : 0); }

private:
    std::string fileName_;
    MemoryBudget budget_;
    struct Frames;
    std::unique_ptr<Frames> frames_;
    // The frame or the picture the tiles are cut from.
    Picture current_;
    Picture form_;
    std::optional<PictureSize> tile_;
    std::size_t tilesPerPicture_ = 1;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    // What composing frames holds, and the frame or picture.
    std::uint64_t held_ = 0;
    std::uint64_t source_ = 0;
    std::vector<std::uint16_t> delays_;
};

// Tile number index of the picture, counted left to right, then top to bottom; it keeps
// the picture's depth and colours. The picture's sides are multiples of the tile's.
Picture CutTile(const Picture& picture, PictureSize tile, std::size_t index);
