/*
 * Applies crop, rotation, flip, resize or fit, and canvas to a picture in that fixed order, each
 * step working on the result of the one before. Crop, rotation and flip copy stored values through
 * Moved, so depth and palette survive them. Resize and fit average brightness over areas and give
 * an 8-bit grey picture whatever came in. Canvas centres the picture in a new size, cutting or
 * padding it, and widens it to 32 bits when its palette offers no entry that can stand for the
 * background.
 */
#include "operations/Operations.h"

#include "base/Exception.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>
#include <vector>

namespace {

std::string SizeText(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Rows end on a whole byte with no further padding: 13 pixels take 2 bytes at 1 bit, 13 at 8 bits
// and 52 at 32 bits.
std::size_t StrideFor(int storedBits, std::int32_t width)
{
    const auto pixels = static_cast<std::size_t>(width);
    return storedBits == 1 ? (pixels + 7) / 8 : storedBits == 8 ? pixels : pixels * 4;
}

// A picture of the same kind, depth and colours as like, of another size, its pixels 0.
Picture BlankLike(const Picture& like, std::int32_t width, std::int32_t height)
{
    Picture picture;
    picture.kind = like.kind;
    picture.width = width;
    picture.height = height;
    picture.storedBits = like.storedBits;
    // The stride is computed anew and not copied from like, whose rows may be of another length.
    picture.stride = StrideFor(like.storedBits, width);
    picture.pixels.assign(picture.stride * static_cast<std::size_t>(height), 0);
    picture.palette = like.palette;
    picture.fileBits = like.fileBits;
    return picture;
}

// A pixel's stored value: its bit, its palette index or its RGBA bytes.
std::uint32_t StoredValue(const Picture& picture, std::int32_t x, std::int32_t y)
{
    const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride;
    const auto column = static_cast<std::size_t>(x);
    switch (picture.storedBits) {
    case 1:
        // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1, shifted down
        // by 5.
        return (row[column >> 3] >> (7 - (column & 7))) & 1;
    case 8:
        return row[column];
    default: {
        const std::uint8_t* p = row + column * 4;
        return Rgba(p[0], p[1], p[2], p[3]);
    }
    }
}

// The inverse of StoredValue: a value read from one picture can be written unchanged to another of
// the same depth and palette. At 1 bit, any value but 0 sets the bit.
void SetStoredValue(Picture& picture, std::int32_t x, std::int32_t y, std::uint32_t value)
{
    std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride;
    const auto column = static_cast<std::size_t>(x);
    switch (picture.storedBits) {
    case 1: {
        const auto bit = static_cast<std::uint8_t>(0x80 >> (column & 7));
        row[column >> 3] =
            static_cast<std::uint8_t>(value ? row[column >> 3] | bit : row[column >> 3] & ~bit);
        break;
    }
    case 8:
        row[column] = static_cast<std::uint8_t>(value);
        break;
    default:
        // The lowest byte of the value goes first and the alpha, its top byte, last, the order in
        // which StoredValue hands the bytes to Rgba.
        for (int channel = 0; channel < 4; ++channel)
            row[column * 4 + static_cast<std::size_t>(channel)] =
                static_cast<std::uint8_t>(value >> (8 * channel));
        break;
    }
}

// A picture of width x height whose pixel (x, y) is source's pixel at from(x, y).
template <class From>
Picture Moved(const Picture& source, std::int32_t width, std::int32_t height, From from)
{
    Picture moved = BlankLike(source, width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            // The mapping runs from target to source, so each target pixel is written exactly
            // once. Nothing checks the result here: from must return a position inside source.
            const auto [sx, sy] = from(x, y);
            SetStoredValue(moved, x, y, StoredValue(source, sx, sy));
        }
    return moved;
}

struct Point {
    std::int32_t x;
    std::int32_t y;
};

Picture Crop(const Picture& picture, const CropArea& area)
{
    // Added in 64 bits, as x plus width can exceed 32 bits. The check has to come before Moved,
    // which reads the source without testing positions.
    if (std::int64_t{area.x} + area.width > picture.width ||
        std::int64_t{area.y} + area.height > picture.height || area.x < 0 || area.y < 0)
        throw Exception("the crop area of " + SizeText(area.width, area.height) + " at (" +
                        std::to_string(area.x) + ", " + std::to_string(area.y) +
                        ") is outside the picture of " + SizeText(picture.width, picture.height));
    return Moved(picture, area.width, area.height, [&](std::int32_t x, std::int32_t y) {
        return Point{area.x + x, area.y + y};
    });
}

Picture Rotate(const Picture& picture, int degrees)
{
    const std::int32_t w = picture.width;
    const std::int32_t h = picture.height;
    switch (degrees) {
    case 90:
        // A clockwise quarter turn, so the sides swap: for a 3 x 2 picture the target is 2 x 3,
        // and its pixel (0, 0) comes from (0, 1), the bottom left corner.
        return Moved(picture, h, w, [&](std::int32_t x, std::int32_t y) {
            return Point{y, h - 1 - x};
        });
    case 180:
        return Moved(picture, w, h, [&](std::int32_t x, std::int32_t y) {
            return Point{w - 1 - x, h - 1 - y};
        });
    default:
        assert(degrees == 270);
        // The counterclockwise quarter turn: target pixel (0, 0) comes from (w - 1, 0), the top
        // right corner.
        return Moved(picture, h, w, [&](std::int32_t x, std::int32_t y) {
            return Point{w - 1 - y, x};
        });
    }
}

Picture FlipPicture(const Picture& picture, Flip flip)
{
    const std::int32_t w = picture.width;
    const std::int32_t h = picture.height;
    if (flip == Flip::Horizontal)
        return Moved(picture, w, h, [&](std::int32_t x, std::int32_t y) {
            return Point{w - 1 - x, y};
        });
    // Any value but Horizontal mirrors top to bottom; ApplyOperations keeps Flip::None from
    // getting here.
    return Moved(picture, w, h, [&](std::int32_t x, std::int32_t y) {
        return Point{x, h - 1 - y};
    });
}

// How much of each source pixel along one side a target pixel covers, in units of
// 1 / target of a source pixel: target pixel i covers [i * source, (i + 1) * source)
// and source pixel s covers [s * target, (s + 1) * target).
struct Share {
    std::int32_t source;
    std::uint64_t weight;
};

// Lists, for each target pixel, the source pixels it touches. From 3 to 2 pixels, target 0 covers
// [0, 3) and gets pixel 0 with weight 2 and pixel 1 with weight 1; target 1 gets pixel 1 with 1
// and pixel 2 with 2. The weights of one target pixel add up to source, which Resize relies on
// when it divides by the area. Enlarging works the same way, with several targets sharing one
// source pixel.
std::vector<std::vector<Share>> Shares(std::int32_t source, std::int32_t target)
{
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(target));
    const auto s = static_cast<std::uint64_t>(source);
    const auto t = static_cast<std::uint64_t>(target);
    for (std::uint64_t i = 0; i < t; ++i) {
        const std::uint64_t begin = i * s;
        const std::uint64_t end = (i + 1) * s;
        // Starts at the source pixel that holds begin and stops before one that starts at end, so
        // no share has weight 0.
        for (std::uint64_t p = begin / t; p * t < end; ++p) {
            const std::uint64_t overlap = std::min(end, (p + 1) * t) - std::max(begin, p * t);
            shares[i].push_back({static_cast<std::int32_t>(p), overlap});
        }
    }
    return shares;
}

// Fills luma, which must hold at least a picture's width of entries. A 32-bit pixel is its own
// colour and is converted each time, while at lower depths the value is an index into the table
// prepared by Resize.
void LumaRow(const Picture& picture, std::int32_t y, const std::array<std::uint8_t, 256>& table,
             Background background, std::vector<std::uint8_t>& luma)
{
    for (std::int32_t x = 0; x < picture.width; ++x) {
        const std::uint32_t value = StoredValue(picture, x, y);
        luma[static_cast<std::size_t>(x)] =
            picture.storedBits == 32 ? PixelLuma(value, background) : table[value];
    }
}

Picture Resize(const Picture& picture, PictureSize size, Background background)
{
    // Entries past the end of the palette stay 0, so a pixel whose index has no colour counts as
    // luma 0.
    std::array<std::uint8_t, 256> table{};
    for (std::size_t i = 0; i < picture.palette.size() && i < table.size(); ++i)
        table[i] = PixelLuma(picture.palette[i], background);

    Picture grey;
    grey.width = size.width;
    grey.height = size.height;
    grey.storedBits = 8;
    grey.fileBits = 8;
    grey.stride = static_cast<std::size_t>(size.width);
    // Index and grey level are the same number, so the averages computed below can be stored
    // directly as pixels.
    for (std::uint32_t level = 0; level < 256; ++level)
        grey.palette.push_back(Rgba(level, level, level));
    grey.pixels.resize(grey.stride * static_cast<std::size_t>(size.height));

    const auto columns = Shares(picture.width, size.width);
    const auto rows = Shares(picture.height, size.height);
    // The whole area, in units of 1 / (target width * target height) of a source pixel.
    const std::uint64_t area = std::uint64_t(picture.width) * std::uint64_t(picture.height);
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(picture.width));
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(size.width));
    for (std::int32_t j = 0; j < size.height; ++j) {
        // The sums belong to one target row and must start again from 0 for the next.
        std::fill(sums.begin(), sums.end(), 0);
        for (const Share& row : rows[static_cast<std::size_t>(j)]) {
            LumaRow(picture, row.source, table, background, luma);
            for (std::size_t i = 0; i < sums.size(); ++i) {
                std::uint64_t across = 0;
                for (const Share& column : columns[i])
                    across += luma[static_cast<std::size_t>(column.source)] * column.weight;
                // A source pixel counts by its column weight times its row weight. Over a whole
                // target pixel these products add up to picture width times height, which is area.
                sums[i] += across * row.weight;
            }
        }
        // Four pixels of luma 0, 0, 255 and 255 shrunk to one give a sum of 510 and an area of 4:
        // (1020 + 4) / 8 is 128, for an average of 127.5. The result cannot pass 255, as no luma
        // does.
        std::uint8_t* out = grey.pixels.data() + static_cast<std::size_t>(j) * grey.stride;
        // Rounded half up.
        for (std::size_t i = 0; i < sums.size(); ++i)
            out[i] = static_cast<std::uint8_t>((2 * sums[i] + area) / (2 * area));
    }
    return grey;
}

// Division in C++ rounds towards zero, which would make -3 into -1; this gives -2, as 3 gives 1.
// In Canvas an odd pixel of padding therefore goes to the right or bottom, while an odd pixel to
// cut comes off the left or top.
std::int32_t HalfRoundedDown(std::int32_t value)
{
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

// The stored value a canvas pixel gets: one that shows as the background under every
// rule, the picture moved to 32 bits when its palette has none.
std::uint32_t CanvasValue(Picture& picture, Background background)
{
    const std::uint32_t level = background == Background::White ? 255 : 0;
    const std::uint32_t colour = Rgba(level, level, level);
    if (picture.storedBits == 32)
        return colour;
    // Laid over the background, an entry of the background's colour, or a transparent
    // entry that is black exactly when the background is, shows as the background.
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
        const std::uint32_t entry = picture.palette[i];
        const bool sameColour = (entry & 0xFFFFFF) == (colour & 0xFFFFFF);
        // A transparent entry of any colour but black serves a white background, and only a
        // transparent black one serves a black background.
        const bool clear = entry >> 24 == 0 && ((entry & 0xFFFFFF) == 0) == (level == 0);
        if (sameColour || clear)
            return static_cast<std::uint32_t>(i);
    }
    // Takes over kind, size and file depth; the stride and pixels are then redone for four bytes a
    // pixel, and the palette is dropped because the values are now colours.
    Picture rgba = BlankLike(picture, picture.width, picture.height);
    rgba.storedBits = 32;
    rgba.stride = StrideFor(32, picture.width);
    rgba.pixels.assign(rgba.stride * static_cast<std::size_t>(picture.height), 0);
    rgba.palette.clear();
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x)
            SetStoredValue(rgba, x, y, PixelRgba(picture, x, y));
    // Replaced only after the loop, which still reads the old pixels and palette.
    picture = std::move(rgba);
    return colour;
}

Picture Canvas(Picture picture, PictureSize size, Background background)
{
    // Must come before BlankLike below: it may widen the picture to 32 bits, and the canvas has to
    // take the depth and palette that fill belongs to.
    const std::uint32_t fill = CanvasValue(picture, background);
    // Negative where the canvas is smaller than the picture: from 7 to 4 pixels, left is -2, so
    // two columns are lost on the left and one on the right.
    const std::int32_t left = HalfRoundedDown(size.width - picture.width);
    const std::int32_t top = HalfRoundedDown(size.height - picture.height);
    Picture canvas = BlankLike(picture, size.width, size.height);
    for (std::int32_t y = 0; y < size.height; ++y)
        for (std::int32_t x = 0; x < size.width; ++x) {
            const std::int32_t sx = x - left;
            const std::int32_t sy = y - top;
            const bool inside = sx >= 0 && sx < picture.width && sy >= 0 && sy < picture.height;
            SetStoredValue(canvas, x, y, inside ? StoredValue(picture, sx, sy) : fill);
        }
    return canvas;
}

} // namespace

// Keeps the proportions, also when enlarging. Cross products compare the two scales without
// fractions: 200 x 100 in a box of 50 x 50 gives 5000 <= 10000, so the width becomes 50 and the
// height 100 * 50 / 200 = 25. The other side rounds down but stays at least 1, as for 1000 x 1 in
// 10 x 10.
PictureSize FitSize(PictureSize source, PictureSize box)
{
    const std::int64_t sw = source.width;
    const std::int64_t sh = source.height;
    // The side that reaches the box first sets the scale.
    if (std::int64_t{box.width} * sh <= std::int64_t{box.height} * sw)
        return {box.width,
                static_cast<std::int32_t>(std::max<std::int64_t>(1, sh * box.width / sw))};
    return {static_cast<std::int32_t>(std::max<std::int64_t>(1, sw * box.height / sh)), box.height};
}

Picture ApplyOperations(Picture picture, const PictureOperations& operations, Background background)
{
    assert(!(operations.resize && operations.fit));
    if (!operations.Any())
        return picture;
    // Tested after Any(), so a metafile with nothing to apply is returned unchanged.
    if (picture.storedBits == 0)
        throw Exception("a metafile has no pixels to crop, rotate, flip, resize or fit");
    // Cropping comes first, so its area is in the coordinates of the picture as given.
    if (operations.crop)
        picture = Crop(picture, *operations.crop);
    // Swapping this with the flip would change the result: a quarter turn then a horizontal flip
    // is not the same as the flip then the turn.
    if (operations.rotate != 0)
        picture = Rotate(picture, operations.rotate);
    if (operations.flip != Flip::None)
        picture = FlipPicture(picture, operations.flip);
    if (operations.resize)
        picture = Resize(picture, *operations.resize, background);
    // Fitted by the size after crop and rotation: 200 x 100 turned by 90 degrees is fitted as 100
    // x 200.
    if (operations.fit)
        picture =
            Resize(picture, FitSize({picture.width, picture.height}, *operations.fit), background);
    // After a resize or fit the grey palette holds both black and white, so the canvas finds its
    // fill there and the picture stays at 8 bits.
    if (operations.canvas)
        picture = Canvas(std::move(picture), *operations.canvas, background);
    return picture;
}
