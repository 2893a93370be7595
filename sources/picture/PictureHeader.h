#pragma once

#include "base/Picture.h"

#include <cstdint>

// What a picture file's header tells before its pixels are decoded.
struct PictureHeader {
    PictureKind kind = PictureKind::Bitmap;
    // 0 when the header alone does not give the size (icons, metafiles).
    std::int32_t width = 0;
    std::int32_t height = 0;
    int fileBits = 0;
    // The decoded picture's IsOneBit(), answered from the header.
    bool oneBit = false;
    // The decoded picture's `indexed`.
    bool indexed = false;
};
