#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"
#include "packing/Formats.h"
#include "packing/Layout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the bytes of an array lie, as far as the text does not tell it.
struct DecodeOptions {
    // The array to read; empty for the first one.
    std::string name;
    // None to recognise it from the data lines' shape (the page layout when they show
    // none). chipWidth or ramWidth given mean the page layout.
    std::optional<SourceLayout> layout;
    // As SourceOptions; 0 for none.
    std::int32_t chipWidth = 0;
    std::int32_t ramWidth = 0;
    std::int32_t offset = 0;
    // The picture's size, 0 to take it from the text: its NAME_WIDTH and NAME_HEIGHT,
    // XBM's NAME_width and NAME_height for NAME_bits, a size comment right before the
    // array ("// 16x8"), or else its first two numbers when the rest is exactly what that
    // size needs. With a RAM width, NAME_WIDTH is the RAM width: without width, the whole
    // line after the offset is the picture.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // What reading the text, which the caller holds, and drawing its picture may hold.
    MemoryBudget memory;
    // The format of --pixels and its packing; none to take it from the converter's line
    // "// --pixels ..." in the text, or else mono.
    std::optional<StatedPixels> pixels;
    // Without pixels and without that line: the format of the --display preset, if not mono.
    std::optional<StatedPixels> displayPixels;
};

// The picture that an array of C source holds: the converter's own text in any style,
// layout, with --art, frames or --compress rle, another tool's text that states the size
// (XBM's names mean the xbm layout, the first two numbers the pages layout, and a size
// comment needs the layout from the data lines or the options), or any other array given
// its size and layout. Frames lie side by side, eight to a line, as the preview draws
// them. Returns a one-bit picture (Picture::IsOneBit), palette {white, black}; stated,
// when not null, gets what was taken from where in another tool's text ("x_bits is 16 x
// 8 pixels by x_width and x_height, ...") or stays as it was. Throws Exception when the
// text holds no such array, does not give what the options leave out, or its bytes do
// not fit the picture, saying how many it has and how many were needed, and a text or a
// picture beyond the memory budget, naming the stage and what it needs. An array in a
// format other than mono is read as rows of that format, one frame after another, sized
// by the text or the options, and gives its preview (LevelPreview) of the frames side by
// side.
Picture DecodeSource(std::string_view text, const DecodeOptions& options,
                     std::string* stated = nullptr);
