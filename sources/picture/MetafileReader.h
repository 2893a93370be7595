#pragma once

#include "base/Picture.h"
#include "sources/picture/PictureHeader.h"

#include <cstdint>
#include <span>
#include <string_view>

// Recognises an enhanced metafile or a Windows metafile by its header, walks its
// records within the file and returns its size in pixels at 96 per inch, as a picture
// of kind Metafile without pixels. Throws Exception "<name>: <what is wrong>".
Picture ReadMetafile(std::span<const std::uint8_t> file, std::string_view name);

// Recognises a metafile by its first bytes (head, at least 88 of them when the file
// has as many).
PictureHeader ReadMetafileHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                                 std::string_view name);
