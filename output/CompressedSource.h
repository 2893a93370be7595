#pragma once

#include "output/AvrSource.h"

#include <cstddef>
#include <cstdint>
#include <span>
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
};

// Takes the converter's text a line at a time (GenerateSource's lines) and hands it on
// with each array run-length encoded (base/Rle.h): after the block's constants come
// "#define NAME_SIZE n", the bytes before compression, and "#define NAME_COMPRESSED 1",
// and the array holds the code, 16 bytes a line. An array that the code would make
// larger is handed on as it was, with "#define NAME_COMPRESSED 0". Of an array of frames
// (NAME[NAME_FRAMES][B]) each frame is encoded on its own and NAME_SIZE counts them all:
// NAME[] holds the codes one after the other and NAME_offsets[NAME_FRAMES + 1] where each
// starts, then where the last one ends.
class CompressedSource {
public:
    explicit CompressedSource(AddLineFunction addLine);

    void AddLine(const std::string& line);
    // One for each array, in the order of the text.
    const std::vector<CompressedArray>& Arrays() const { return arrays_; }

private:
    struct Item {
        std::vector<std::string> art;
        std::vector<std::uint8_t> bytes;
    };
    static std::vector<Item> ReadItems(std::span<const std::string> lines);
    void Finish();
    // The code's data lines, the last one ending in ',' when more follow.
    void WriteCode(const std::vector<std::uint8_t>& code, bool more);
    void WriteOffsets(const std::string& arrayLine, const std::string& name,
                      const std::string& constant,
                      const std::vector<std::vector<std::uint8_t>>& codes);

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
