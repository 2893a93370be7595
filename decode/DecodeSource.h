#pragma once

#include "encoding/AvrSource.h"
#include "picture/Picture.h"
#include "picture/PictureSink.h"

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
    // The picture's size, 0 to take it from the text's NAME_WIDTH and NAME_HEIGHT. With a
    // RAM width, NAME_WIDTH is the RAM width: without width, the whole line after the
    // offset is the picture.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // What reading the text, which the caller holds, and drawing its picture may hold.
    MemoryBudget memory;
};

// The picture that an array of C source holds: the converter's own text in any style,
// layout, with --art, frames or --compress rle, or any other array given its size and
// layout. Frames lie side by side, eight to a line, as the preview draws them. Returns a
// one-bit picture (Picture::IsOneBit), palette {white, black}. Throws Exception when the
// text holds no such array or its bytes do not fit the picture, saying how many it has
// and how many were needed, and a text or a picture beyond the memory budget, naming the
// stage and what it needs.
Picture DecodeSource(std::string_view text, const DecodeOptions& options);
