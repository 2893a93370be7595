#pragma once

#include "driver/Pipeline.h"
#include "packing/Packing.h"

#include <cstdint>
#include <string>
#include <vector>

struct DecodedFile {
    // The picture as a file to look at.
    std::vector<std::uint8_t> picture;
    // What standard error tells: the size and layout that another tool's text stated.
    std::vector<PictureMessage> notes;
};

struct DecodedPicture {
    // One bit per pixel, a 1 bit black; for a format other than mono, its levels' preview.
    Picture picture;
    std::vector<PictureMessage> notes;
};

// The decode stage alone: the picture of an array in a C source file, as the web page
// shows it. Throws Exception "<file>: <what is wrong>".
DecodedPicture DecodeSourcePicture(const std::string& file, const DecodeOptions& options);

// --decode: the same, as a picture file. Throws Exception "<file>: <what is wrong>".
DecodedFile DecodeSourceFile(const std::string& file, const DecodeOptions& options,
                             PreviewFormat format);
