#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest picture the loaders accept, in each direction, and what a larger one
// is refused with.
constexpr std::int32_t kMaxPictureSide = 16384;
constexpr std::string_view kTooLargeText = "picture is larger than 16384 x 16384 pixels";

// No picture the loaders accept needs a bigger file: 16384 x 16384 pixels of 32 bits
// (1 GiB) plus room for the headers and a palette.
constexpr std::uint64_t kMaxPictureFileSize = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);

// The whole content of a picture file. Refuses, with an Exception naming the file,
// anything that is not a regular file or is larger than kMaxPictureFileSize, before
// reading it: a directory, a FIFO or a device never blocks or fills memory.
std::vector<std::uint8_t> ReadPictureFile(const std::string& fileName);

// Throws Exception "<name>: <what>", the form of every loader's refusal.
[[noreturn]] void RefusePicture(std::string_view name, std::string_view what);
