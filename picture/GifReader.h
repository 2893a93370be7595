#pragma once

#include "picture/Picture.h"
#include "picture/PictureSink.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Every frame of a GIF as it is shown: the whole logical screen, each frame drawn over
// what the one before left by its disposal method and its transparent index.
struct GifFrames {
    std::vector<Picture> frames;
    // How long each frame shows, in hundredths of a second, as the file stores it.
    std::vector<std::uint16_t> delays;
};

// Reads a whole GIF file, to its trailer, and composes every frame, within the budget.
// The frames are one bit per pixel when every frame's colour table has two entries, all
// of them two colours at most, else RGBA. Throws Exception
// "<name>: damaged GIF file: <what>" or "<name>: unsupported GIF file: <what>".
GifFrames ReadGifFrames(std::span<const std::uint8_t> file, std::string_view name,
                        const MemoryBudget& budget = {});

// The first frame of a GIF file as it is shown, the rest of the file checked as
// ReadGifFrames does: one bit per pixel when its colour table has two entries. The
// screen it is drawn on and the picture must fit the budget.
Picture ReadGifFile(std::span<const std::uint8_t> file, std::string_view name,
                    const MemoryBudget& budget = {});
