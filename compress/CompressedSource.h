#pragma once

#include "encoding/AvrSource.h"

#include <cstddef>
#include <string>
#include <vector>

// What compression did to one array of the text.
struct CompressedArray {
    std::string name;
    std::size_t size = 0;
    // The run-length code's bytes, kept or not.
    std::size_t compressedSize = 0;
    // False when the code would be larger than the array, which then stays as it was.
    bool compressed = false;
    // An array of items (frames), which stays as it was.
    bool items = false;
};

// Takes the converter's text a line at a time (GenerateSource's lines) and hands it on
// with each array run-length encoded (compress/Rle.h): after the block's constants come
// "#define NAME_SIZE n", the bytes before compression, and "#define NAME_COMPRESSED 1",
// and the array holds the code, 16 bytes a line. An array that the code would make
// larger is handed on as it was, with "#define NAME_COMPRESSED 0"; an array of items
// (NAME[N][B]) as it was, without either constant.
class CompressedSource {
public:
    explicit CompressedSource(AddLineFunction addLine);

    void AddLine(const std::string& line);
    // One for each array, in the order of the text.
    const std::vector<CompressedArray>& Arrays() const { return arrays_; }

private:
    void Finish();

    AddLineFunction addLine_;
    // The block's lines from its first constant, while its array is not yet ended.
    std::vector<std::string> pending_;
    // Where the array line is in pending_, or none yet.
    std::size_t arrayLine_ = 0;
    bool inArray_ = false;
    std::size_t lastConstant_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::vector<CompressedArray> arrays_;
};
