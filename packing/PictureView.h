#pragma once

#include "base/Picture.h"
#include "packing/PictureBitmap.h"

// The conversion's view of a Picture, which must outlive it; a one-bit picture hands
// out its packed rows.
class PictureView final : public PictureBitmap {
public:
    explicit PictureView(const Picture& picture) : picture_(picture) {}

    std::int32_t Width() const override { return picture_.width; }
    std::int32_t Height() const override { return picture_.height; }
    bool IsMonochrome() const override { return picture_.IsOneBit(); }
    std::uint32_t PixelColor(std::int32_t x, std::int32_t y) const override
    {
        return PixelRgba(picture_, x, y) & 0xFFFFFF;
    }
    PackedRows Packed() const override
    {
        if (!picture_.IsOneBit())
            return {};
        return {picture_.pixels.data(),
                picture_.stride,
                {picture_.palette[0] & 0xFFFFFF, picture_.palette[1] & 0xFFFFFF}};
    }

private:
    const Picture& picture_;
};
