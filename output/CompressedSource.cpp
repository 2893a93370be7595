/*
 * Packs each picture and run-length codes its bytes apart from the others, summing the sizes
 * before coding into size.
 */
#include "output/CompressedSource.h"

#include "base/Rle.h"

ArrayCode CompressItems(std::span<const PictureBitmap* const> items, const Packing& packing)
{
    ArrayCode code;
    for (const PictureBitmap* item : items) {
        const std::vector<std::uint8_t> bytes = PackedBytes(*item, packing);
        code.size += bytes.size();
        code.codes.push_back(RleEncode(bytes));
    }
    return code;
}
