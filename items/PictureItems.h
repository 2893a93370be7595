#pragma once

#include "operations/Operations.h"
#include "picture/Picture.h"
#include "picture/PictureSink.h"

#include <cstdint>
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

struct PictureItems {
    std::vector<Picture> pictures;
    // With frames: how long each frame shows, in hundredths of a second; else empty.
    std::vector<std::uint16_t> delays;
};

// The pictures of one file, in order: frame after frame, and in each the tiles, decoded
// within the budget. Throws Exception "<fileName>: <what is wrong>": frames of a file
// that is not a GIF, a picture that the tiles do not divide.
PictureItems LoadItems(const std::string& fileName, const ItemOptions& options,
                       const MemoryBudget& budget);

// The picture cut into tiles of the size, left to right, then top to bottom; each tile
// keeps the picture's depth and colours. Throws Exception when a side is not a
// multiple of the tile's.
std::vector<Picture> CutTiles(const Picture& picture, PictureSize tile);
