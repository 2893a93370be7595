#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

// A GIF's frames composed one at a time, as they are taken. The frames are one bit per
// pixel when every frame's colour table has two entries, all of them two colours at
// most, else RGBA. Throws Exception "<name>: damaged GIF file: <what>" or
// "<name>: unsupported GIF file: <what>".
class GifFrameReader {
public:
    // Walks the whole file, block by block, to its trailer without decoding a pixel:
    // the frames are counted and every block is checked. The screens that composing
    // holds and one frame must fit the budget. The file's bytes must outlive the reader.
    GifFrameReader(std::span<const std::uint8_t> file, std::string_view name,
                   const MemoryBudget& budget = {});
    GifFrameReader(const GifFrameReader&) = delete;
    GifFrameReader& operator=(const GifFrameReader&) = delete;
    ~GifFrameReader();

    std::size_t Count() const;
    // One per frame.
    const std::vector<std::uint16_t>& Delays() const;
    // What every frame is, without pixels: its size, storedBits, stride and palette.
    const Picture& Form() const;
    // What composing holds while frames are taken: the screen, and the one a frame
    // that restores to the previous screen goes back to.
    std::uint64_t HeldBytes() const;
    // The next frame as shown, Count() times; its pixels are decoded here, and the
    // screens are made at the first.
    Picture Next();

private:
    class Decoder;
    friend GifFrames ReadGifFrames(std::span<const std::uint8_t>, std::string_view,
                                   const MemoryBudget&);
    friend Picture ReadGifFile(std::span<const std::uint8_t>, std::string_view,
                               const MemoryBudget&);
    std::unique_ptr<Decoder> decoder_;
    bool started_ = false;
};

// Every frame at once, all of them counted against the budget before the first is drawn.
GifFrames ReadGifFrames(std::span<const std::uint8_t> file, std::string_view name,
                        const MemoryBudget& budget = {});

// The first frame of a GIF file as it is shown: one bit per pixel when its colour table
// has two entries. The later frames are walked block by block as GifFrameReader does,
// without decoding their pixels. The screen it is drawn on and the picture must fit the
// budget.
Picture ReadGifFile(std::span<const std::uint8_t> file, std::string_view name,
                    const MemoryBudget& budget = {});
