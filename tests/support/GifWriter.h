#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// GIF files for the tests, written by giflib's encoder: a logical screen, its colours,
// and frames, each a rectangle of colour indices with its disposal, transparent index
// and delay.
namespace gif_writer {

using Bytes = std::vector<std::uint8_t>;

struct Colour {
    std::uint8_t red, green, blue;
};

struct Frame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // width * height indices, rows top first.
    std::vector<std::uint8_t> pixels;
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    // Hundredths of a second.
    int delay = 0;
    bool interlace = false;
    // Empty for the screen's colours.
    std::vector<Colour> colours;
    // Without a graphic control block, when it would say nothing.
    bool control = true;
};

struct Gif {
    int width = 0;
    int height = 0;
    // A power of two entries, 2 to 256; empty for no screen colour table.
    std::vector<Colour> colours;
    int background = 0;
    std::vector<Frame> frames;
};

inline int WriteBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto& out = *static_cast<Bytes*>(gif->UserData);
    out.insert(out.end(), data, data + length);
    return length;
}

inline int BitsFor(std::size_t count)
{
    int bits = 1;
    while ((std::size_t{1} << bits) < count)
        ++bits;
    return bits;
}

struct MapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

inline std::unique_ptr<ColorMapObject, MapFree> Map(const std::vector<Colour>& colours)
{
    if (colours.empty())
        return nullptr;
    std::unique_ptr<ColorMapObject, MapFree> map(
        GifMakeMapObject(1 << BitsFor(colours.size()), nullptr));
    for (std::size_t i = 0; i < colours.size(); ++i)
        map->Colors[i] = {colours[i].red, colours[i].green, colours[i].blue};
    return map;
}

inline void Check(int result)
{
    if (result != GIF_OK)
        throw std::runtime_error("giflib could not write the test's GIF");
}

inline void ReleaseFrameMap(GifFileType& file)
{
    if (file.Image.ColorMap != nullptr) {
        GifFreeMapObject(file.Image.ColorMap);
        file.Image.ColorMap = nullptr;
    }
}

inline Bytes Encode(const Gif& gif)
{
    Bytes out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, WriteBytes, &error);
    EGifSetGifVersion(file, true);
    const auto screenMap = Map(gif.colours);
    Check(EGifPutScreenDesc(file, gif.width, gif.height, screenMap ? screenMap->BitsPerPixel : 1,
                            gif.background, screenMap.get()));
    for (const Frame& frame : gif.frames) {
        if (frame.control) {
            GraphicsControlBlock control{frame.disposal, false, frame.delay, frame.transparent};
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            Check(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block));
        }
        const auto frameMap = Map(frame.colours);
        // giflib 5.2.1 keeps a copy of each frame's table, which neither the next frame
        // nor closing the file frees.
        ReleaseFrameMap(*file);
        Check(EGifPutImageDesc(file, frame.left, frame.top, frame.width, frame.height,
                               frame.interlace, frameMap.get()));
        std::vector<int> rows;
        if (frame.interlace) {
            for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = first; y < frame.height; y += step)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < frame.height; ++y)
                rows.push_back(y);
        }
        for (const int y : rows) {
            std::vector<GifPixelType> row(frame.pixels.begin() + y * frame.width,
                                          frame.pixels.begin() + (y + 1) * frame.width);
            Check(EGifPutLine(file, row.data(), frame.width));
        }
    }
    ReleaseFrameMap(*file);
    EGifCloseFile(file, &error);
    return out;
}

} // namespace gif_writer
