#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct MetafileSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Recognises an enhanced metafile or a Windows metafile by its header, walks its
// records within the file and returns its size in pixels at 96 per inch. Throws
// Exception "<name>: <what is wrong>".
MetafileSize ReadMetafile(std::span<const std::uint8_t> file, std::string_view name);
