#pragma once

#include <cstdint>
#include <vector>

// The same JPEG file with another size in its frame header: the big-endian height and
// width after the SOF0 or SOF2 marker, its length and its sample precision. An empty
// file when there is no such marker.
inline std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> file, std::uint16_t width,
                                               std::uint16_t height)
{
    for (std::size_t at = 2; at + 9 <= file.size(); ++at) {
        if (file[at] == 0xFF && (file[at + 1] == 0xC0 || file[at + 1] == 0xC2)) {
            file[at + 5] = static_cast<std::uint8_t>(height >> 8);
            file[at + 6] = static_cast<std::uint8_t>(height);
            file[at + 7] = static_cast<std::uint8_t>(width >> 8);
            file[at + 8] = static_cast<std::uint8_t>(width);
            return file;
        }
    }
    return {};
}
