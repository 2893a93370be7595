/*
 * Crops, rotates, flips, resizes or fits a picture and puts it on a canvas, a row of the result at
 * a time. PlanChain works out the steps, the result's form and the bytes held without reading a
 * pixel. RunOperations then stacks MovedRows, ResizedRows and CanvasRows, where a step asks the
 * one below for the rows it needs, and hands the top step's rows to a sink. OperationsSink turns
 * this round for a resize alone: source rows are pushed in, and a target row leaves once its last
 * source row has been added. Both ways share MakeShares and the same rounding.
 */
#include "operations/Operations.h"

#include "base/Exception.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string SizeText(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// A pixel's stored value in a row: its bit, its palette index or its RGBA bytes.
std::uint32_t StoredValue(const std::uint8_t* row, int storedBits, std::int32_t x)
{
    const auto column = static_cast<std::size_t>(x);
    switch (storedBits) {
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

void SetStoredValue(std::uint8_t* row, int storedBits, std::int32_t x, std::uint32_t value)
{
    const auto column = static_cast<std::size_t>(x);
    switch (storedBits) {
    case 1: {
        const auto bit = static_cast<std::uint8_t>(0x80 >> (column & 7));
        // The other seven bits stay as they are, so in a row buffer that began as zeros the bits
        // after the last pixel remain 0.
        row[column >> 3] =
            static_cast<std::uint8_t>(value ? row[column >> 3] | bit : row[column >> 3] & ~bit);
        break;
    }
    case 8:
        row[column] = static_cast<std::uint8_t>(value);
        break;
    default:
        // Lowest byte first, so red, green, blue and alpha land in the order in which StoredValue
        // reads them.
        for (int channel = 0; channel < 4; ++channel)
            row[column * 4 + static_cast<std::size_t>(channel)] =
                static_cast<std::uint8_t>(value >> (8 * channel));
        break;
    }
}

// One step of the chain: the rows of its result, each made when it is asked for.
class Rows {
public:
    explicit Rows(Picture form) : form_(std::move(form)) {}
    virtual ~Rows() = default;
    // A step is held by reference by the step above it, so it must stay where it was built;
    // RunOperations constructs the optional ones in place.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    const Picture& Form() const { return form_; }
    // Row y in the stored form, valid until the next call.
    virtual const std::uint8_t* Row(std::int32_t y) = 0;

private:
    Picture form_;
};

// Where output pixel (x, y) of crop, rotate and flip together comes from in the picture:
// (x0 + xx x + xy y, y0 + yx x + yy y).
struct Mapping {
    std::int64_t x0 = 0, xx = 1, xy = 0;
    std::int64_t y0 = 0, yx = 0, yy = 1;

    // This mapping after next: next's result pixels in terms of the picture's.
    Mapping Then(const Mapping& next) const
    {
        // Puts next's formulas into this one's. A crop at (10, 20) of height 5, then the quarter
        // turn {0, 0, 1, 4, -1, 0}, gives x0 = 10, xy = 1, y0 = 20 + 4 = 24 and yx = -1: result
        // pixel (0, 0) comes from (10, 24), the crop's bottom left corner.
        return {x0 + xx * next.x0 + xy * next.y0, xx * next.xx + xy * next.yx,
                xx * next.xy + xy * next.yy,      y0 + yx * next.x0 + yy * next.y0,
                yx * next.xx + yy * next.yx,      yx * next.xy + yy * next.yy};
    }
};

// Crop, rotate and flip of the picture, with the size of their result, refused where the
// crop area is outside the picture.
struct Moves {
    Mapping mapping;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The moves are composed in a fixed order, crop, rotate, flip, each on the result of the one
// before, whatever mix the caller sets.
Moves PlanMoves(const Picture& form, const PictureOperations& operations)
{
    Moves moves{{}, form.width, form.height};
    if (const std::optional<CropArea>& area = operations.crop) {
        // Added up in 64 bits, since an offset and a width near the 32-bit limit would overflow
        // before they could be compared.
        if (std::int64_t{area->x} + area->width > form.width ||
            std::int64_t{area->y} + area->height > form.height || area->x < 0 || area->y < 0)
            throw Exception("the crop area of " + SizeText(area->width, area->height) + " at (" +
                            std::to_string(area->x) + ", " + std::to_string(area->y) +
                            ") is outside the picture of " + SizeText(form.width, form.height));
        moves = {{area->x, 1, 0, area->y, 0, 1}, area->width, area->height};
    }
    // The size after the crop and before the turn, which is what the rotations below are worked
    // out from.
    const std::int64_t w = moves.width;
    const std::int64_t h = moves.height;
    switch (operations.rotate) {
    case 90:
        // A quarter turn clockwise: the result's (0, 0) comes from (0, h - 1), a step right goes
        // one row up in the source, and width and height change places.
        moves = {moves.mapping.Then({0, 0, 1, h - 1, -1, 0}), moves.height, moves.width};
        break;
    case 180:
        moves.mapping = moves.mapping.Then({w - 1, -1, 0, h - 1, 0, -1});
        break;
    case 270:
        // A quarter turn the other way: the result's (0, 0) comes from (w - 1, 0), and a step
        // right goes one row down in the source.
        moves = {moves.mapping.Then({w - 1, 0, -1, 0, 1, 0}), moves.height, moves.width};
        break;
    default:
        assert(operations.rotate == 0);
    }
    // The flip takes moves.width and moves.height, not w and h, because it mirrors the picture as
    // it stands after the turn.
    if (operations.flip == Flip::Horizontal)
        moves.mapping = moves.mapping.Then({moves.width - 1, -1, 0, 0, 0, 1});
    else if (operations.flip == Flip::Vertical)
        moves.mapping = moves.mapping.Then({0, 1, 0, moves.height - 1, 0, -1});
    return moves;
}

// The picture as crop, rotate and flip make it: each row's pixels read where they are.
class MovedRows final : public Rows {
public:
    // Keeps a reference to the picture, which must outlive the step. The base is built first, so
    // Form() can already give the size of the row buffer.
    MovedRows(const Picture& picture, const Moves& moves)
        : Rows(FormLike(picture, moves.width, moves.height)), picture_(picture),
          mapping_(moves.mapping), row_(Form().stride)
    {
    }

    // Returns a pointer into the picture itself where a row is merely a stretch of one of its
    // rows, as after a crop or a vertical flip of whole bytes; otherwise the row is put together
    // in row_, pixel by pixel.
    const std::uint8_t* Row(std::int32_t y) override
    {
        const Mapping& m = mapping_;
        const int bits = picture_.storedBits;
        // Along a row of the picture, left to right: its bytes as they are, but for a
        // one-bit row only whole, where the bits after the last pixel are 0.
        if (m.xx == 1 && m.yx == 0 && (bits != 1 || (m.x0 == 0 && Form().width == picture_.width)))
            return Source(m.x0, m.y0 + m.yy * y);
        for (std::int32_t x = 0; x < Form().width; ++x) {
            // After a quarter turn xx is 0 and yx is 1 or -1, so going along x here walks down or
            // up one column of the picture.
            const std::int64_t sx = m.x0 + m.xx * x + m.xy * y;
            const std::int64_t sy = m.y0 + m.yx * x + m.yy * y;
            SetStoredValue(row_.data(), bits, x,
                           StoredValue(Source(0, sy), bits, static_cast<std::int32_t>(sx)));
        }
        return row_.data();
    }

    static std::uint64_t Bytes(const Picture& form) { return form.stride; }

private:
    const std::uint8_t* Source(std::int64_t x, std::int64_t y) const
    {
        // For one-bit pictures storedBits / 8 is 0 and x drops out, leaving the start of the row;
        // that is why Row takes its short way for them only when x0 is 0.
        return picture_.pixels.data() + static_cast<std::size_t>(y) * picture_.stride +
               static_cast<std::size_t>(x) * static_cast<std::size_t>(picture_.storedBits / 8);
    }

    const Picture& picture_;
    Mapping mapping_;
    std::vector<std::uint8_t> row_;
};

// How much of each source pixel along one side a target pixel covers, in units of
// 1 / target of a source pixel: target pixel i covers [i * source, (i + 1) * source)
// and source pixel s covers [s * target, (s + 1) * target).
struct Share {
    std::int32_t source;
    std::uint64_t weight;
};

// Every target pixel's shares, one after the other; target pixel i's from first[i] to
// first[i + 1]. A target pixel and the next share at most one source pixel, so there are
// fewer than source + target.
struct Shares {
    std::vector<Share> shares;
    std::vector<std::size_t> first;

    static std::uint64_t Bytes(std::int32_t source, std::int32_t target)
    {
        // An upper bound, and the same amounts that MakeShares reserves, so the vectors do not
        // grow past what was planned.
        return (std::uint64_t(source) + std::uint64_t(target)) * sizeof(Share) +
               (std::uint64_t(target) + 1) * sizeof(std::size_t);
    }
    std::span<const Share> Of(std::size_t i) const
    {
        return std::span(shares).subspan(first[i], first[i + 1] - first[i]);
    }
};

// With source 5 and target 3, target pixel 0 covers [0, 5): source pixel 0 with weight 3 and pixel
// 1 with 2. Target pixel 1 covers [5, 10): pixels 1, 2 and 3 with 1, 3 and 1. Target pixel 2 takes
// 2 of pixel 3 and 3 of pixel 4. A target pixel's weights add up to source, here 5, which the
// averaging relies on. Working in whole numbers loses nothing to rounding.
Shares MakeShares(std::int32_t source, std::int32_t target)
{
    Shares shares;
    const auto s = static_cast<std::uint64_t>(source);
    const auto t = static_cast<std::uint64_t>(target);
    shares.shares.reserve(static_cast<std::size_t>(s + t));
    shares.first.reserve(static_cast<std::size_t>(t + 1));
    for (std::uint64_t i = 0; i < t; ++i) {
        shares.first.push_back(shares.shares.size());
        const std::uint64_t begin = i * s;
        const std::uint64_t end = (i + 1) * s;
        // The source pixels of a target pixel come out in rising order without a gap, and
        // OperationsSink::Row finds a weight by its distance from the first one.
        for (std::uint64_t p = begin / t; p * t < end; ++p) {
            const std::uint64_t overlap = std::min(end, (p + 1) * t) - std::max(begin, p * t);
            shares.shares.push_back({static_cast<std::int32_t>(p), overlap});
        }
    }
    // One entry more than there are target pixels, so that Of can find the end of the last one's
    // shares.
    shares.first.push_back(shares.shares.size());
    return shares;
}

Picture ColourForm(PictureSize size)
{
    Picture colour;
    colour.width = size.width;
    colour.height = size.height;
    colour.storedBits = 32;
    colour.fileBits = 32;
    colour.stride = StrideFor(32, size.width);
    return colour;
}

// A row's pixels as four numbers each, the colour weighted by alpha: R A, G A, B A, A.
void WeightedColours(const std::uint8_t* stored, const Picture& from, std::uint32_t* out)
{
    for (std::int32_t x = 0; x < from.width; ++x, out += 4) {
        const std::uint32_t value = StoredValue(stored, from.storedBits, x);
        // One-bit and eight-bit pixels are indexes into the palette, while a 32-bit pixel is its
        // own colour.
        const std::uint32_t rgba = from.storedBits == 32 ? value : from.palette[value];
        // Weighting by alpha keeps the hidden colour of a transparent pixel out of the average. An
        // opaque red pixel and a clear green one of equal weight sum to R 65025, G 0 and A 255,
        // which AveragedColours turns into pure red at alpha 128.
        const std::uint32_t alpha = rgba >> 24;
        for (int c = 0; c < 3; ++c)
            out[c] = (rgba >> (8 * c) & 0xFF) * alpha;
        out[3] = alpha;
    }
}

// A target row of RGBA from its sums of WeightedColours, area the whole source area.
void AveragedColours(const std::uint64_t* sums, std::size_t width, std::uint64_t area,
                     std::uint8_t* row)
{
    for (std::size_t i = 0; i < width; ++i, sums += 4, row += 4) {
        // Colours are divided by the summed alpha, which takes the weighting out again, and alpha
        // by the area. Where the alpha sum is 0 there is nothing to divide by, and the pixel
        // becomes 0 in all four channels.
        const std::uint64_t alpha = sums[3];
        for (int c = 0; c < 3; ++c)
            row[c] =
                alpha == 0 ? 0 : static_cast<std::uint8_t>((2 * sums[c] + alpha) / (2 * alpha));
        row[3] = static_cast<std::uint8_t>((2 * alpha + area) / (2 * area));
    }
}

// Each target column's share of a source row of channels numbers a pixel.
template <typename Value>
void AcrossRow(const Shares& columns, const Value* values, std::size_t channels,
               std::uint64_t* across, std::size_t targets)
{
    for (std::size_t i = 0; i < targets; ++i)
        for (std::size_t c = 0; c < channels; ++c) {
            // 64 bits, since a weighted colour goes up to 65025 and the weights add up to the
            // source width: a row wider than 66051 pixels could pass 32 bits.
            std::uint64_t sum = 0;
            for (const Share& column : columns.Of(i))
                sum +=
                    values[static_cast<std::size_t>(column.source) * channels + c] * column.weight;
            across[i * channels + c] = sum;
        }
}

Picture GreyForm(PictureSize size)
{
    Picture grey;
    grey.width = size.width;
    grey.height = size.height;
    grey.storedBits = 8;
    grey.fileBits = 8;
    // Rows are packed without padding, one byte a pixel.
    grey.stride = static_cast<std::size_t>(size.width);
    for (std::uint32_t level = 0; level < 256; ++level)
        grey.palette.push_back(Rgba(level, level, level));
    return grey;
}

// Shrinks or enlarges by averaging the source area under each target pixel, either as luma into a
// grey picture or as alpha-weighted RGBA. Each row is worked out afresh from the source rows it
// covers, so a source row on the border of two target rows is asked for twice: from 5 rows to 3,
// row 1 serves target rows 0 and 1.
class ResizedRows final : public Rows {
public:
    ResizedRows(Rows& source, PictureSize size, Background background, bool colour)
        : Rows(colour ? ColourForm(size) : GreyForm(size)), source_(source),
          background_(background), colour_(colour),
          columns_(MakeShares(source.Form().width, size.width)),
          rows_(MakeShares(source.Form().height, size.height)),
          luma_(colour ? 0 : static_cast<std::size_t>(source.Form().width)),
          weighted_(colour ? 4 * static_cast<std::size_t>(source.Form().width) : 0),
          across_(colour ? 4 * static_cast<std::size_t>(size.width) : 0),
          sums_(static_cast<std::size_t>(size.width) * (colour ? 4 : 1)), row_(Form().stride)
    {
        // The luma of a palette entry is worked out once here, so that Row needs just a lookup for
        // a pixel of a palette picture.
        const Picture& form = source.Form();
        for (std::size_t i = 0; i < form.palette.size() && i < table_.size(); ++i)
            table_[i] = PixelLuma(form.palette[i], background);
    }

    const std::uint8_t* Row(std::int32_t j) override
    {
        const Picture& from = source_.Form();
        // The whole area, in units of 1 / (target width * target height) of a source pixel.
        const std::uint64_t area = std::uint64_t(from.width) * std::uint64_t(from.height);
        std::fill(sums_.begin(), sums_.end(), 0);
        if (colour_) {
            for (const Share& row : rows_.Of(static_cast<std::size_t>(j))) {
                // The source's row is used up before the next one is asked for, as its pointer is
                // valid no longer than that.
                WeightedColours(source_.Row(row.source), from, weighted_.data());
                AcrossRow(columns_, weighted_.data(), 4, across_.data(),
                          static_cast<std::size_t>(Form().width));
                for (std::size_t i = 0; i < sums_.size(); ++i)
                    sums_[i] += across_[i] * row.weight;
            }
            AveragedColours(sums_.data(), static_cast<std::size_t>(Form().width), area,
                            row_.data());
            return row_.data();
        }
        for (const Share& row : rows_.Of(static_cast<std::size_t>(j))) {
            const std::uint8_t* stored = source_.Row(row.source);
            for (std::int32_t x = 0; x < from.width; ++x) {
                const std::uint32_t value = StoredValue(stored, from.storedBits, x);
                luma_[static_cast<std::size_t>(x)] =
                    from.storedBits == 32 ? PixelLuma(value, background_) : table_[value];
            }
            for (std::size_t i = 0; i < sums_.size(); ++i) {
                std::uint64_t across = 0;
                for (const Share& column : columns_.Of(i))
                    across += luma_[static_cast<std::size_t>(column.source)] * column.weight;
                // The weights add up to the source width across and to its height down, so the sum
                // over area is the mean. Two pixels of luma 10 and 13 made into one give a sum of
                // 23 and an area of 2: (46 + 2) / 4 = 12, for 11.5 rounded up.
                sums_[i] += across * row.weight;
            }
        }
        // Rounded half up.
        for (std::size_t i = 0; i < sums_.size(); ++i)
            row_[i] = static_cast<std::uint8_t>((2 * sums_[i] + area) / (2 * area));
        return row_.data();
    }

    // Counts the share tables and the row buffers that the constructor sizes for the same choice
    // of colour; a buffer added or resized there has to be changed here too, or the memory check
    // goes by a wrong number.
    static std::uint64_t Bytes(const Picture& from, PictureSize size, bool colour)
    {
        if (colour)
            return Shares::Bytes(from.width, size.width) + Shares::Bytes(from.height, size.height) +
                   std::uint64_t(from.width) * 4 * sizeof(std::uint32_t) +
                   std::uint64_t(size.width) * 4 * (2 * sizeof(std::uint64_t) + 1);
        return Shares::Bytes(from.width, size.width) + Shares::Bytes(from.height, size.height) +
               std::uint64_t(from.width) + std::uint64_t(size.width) * (sizeof(std::uint64_t) + 1);
    }

private:
    Rows& source_;
    Background background_;
    bool colour_;
    std::array<std::uint8_t, 256> table_{};
    Shares columns_;
    Shares rows_;
    std::vector<std::uint8_t> luma_;
    std::vector<std::uint32_t> weighted_;
    std::vector<std::uint64_t> across_;
    std::vector<std::uint64_t> sums_;
    std::vector<std::uint8_t> row_;
};

std::int32_t HalfRoundedDown(std::int32_t value)
{
    // Plain division rounds towards zero, which would centre negative margins differently from
    // positive ones: 3 gives 1, and -3 gives -(4 / 2) = -2 rather than -1.
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

// The stored value a canvas pixel gets: one that shows as the background under every
// rule, or for colour a transparent one; none when the palette has none, and the picture
// is moved to 32 bits.
std::optional<std::uint32_t> CanvasEntry(const Picture& form, Background background,
                                         bool transparent)
{
    if (transparent) {
        if (form.storedBits == 32)
            return Rgba(0, 0, 0, 0);
        // The first fully transparent entry will do, whatever its colour; a half transparent one
        // does not count.
        for (std::size_t i = 0; i < form.palette.size(); ++i)
            if (form.palette[i] >> 24 == 0)
                return static_cast<std::uint32_t>(i);
        return std::nullopt;
    }
    const std::uint32_t level = background == Background::White ? 255 : 0;
    const std::uint32_t colour = Rgba(level, level, level);
    if (form.storedBits == 32)
        return colour;
    // Laid over the background, an entry of the background's colour, or a transparent
    // entry that is black exactly when the background is, shows as the background.
    for (std::size_t i = 0; i < form.palette.size(); ++i) {
        const std::uint32_t entry = form.palette[i];
        // Alpha does not matter here, because a channel at the background's level stays there when
        // laid over it: (255 * alpha + 255 * (255 - alpha) + 127) / 255 is 255 for any alpha.
        const bool sameColour = (entry & 0xFFFFFF) == (colour & 0xFFFFFF);
        const bool clear = entry >> 24 == 0 && ((entry & 0xFFFFFF) == 0) == (level == 0);
        if (sameColour || clear)
            return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

Picture CanvasForm(const Picture& from, PictureSize size, Background background, bool colour)
{
    Picture form = FormLike(from, size.width, size.height);
    // Without a fitting entry the picture goes to 32 bits, where any fill can be stored; the
    // pixels are then colours, and the palette is dropped.
    if (!CanvasEntry(from, background, colour)) {
        form.storedBits = 32;
        form.stride = StrideFor(32, size.width);
        form.palette.clear();
    }
    return form;
}

// Centres the source on the canvas and fills the rest. Where the source is larger the margins are
// negative and it is cut instead: 10 columns on a canvas of 7 give left_ = -2, so columns 2 to 8
// show. An odd pixel left over goes to the right or the bottom: 4 columns on 7 have 1 before them
// and 2 after.
class CanvasRows final : public Rows {
public:
    CanvasRows(Rows& source, PictureSize size, Background background, bool colour)
        : Rows(CanvasForm(source.Form(), size, background, colour)), source_(source),
          left_(HalfRoundedDown(size.width - source.Form().width)),
          top_(HalfRoundedDown(size.height - source.Form().height)), row_(Form().stride)
    {
        const std::uint32_t level = background == Background::White ? 255 : 0;
        // Asks CanvasEntry the same question as CanvasForm did, so the fill suits the form: a
        // palette index if the depth was kept, and an RGBA value if there was no entry and the
        // canvas is 32-bit.
        fill_ = CanvasEntry(source.Form(), background, colour)
                    .value_or(colour ? Rgba(0, 0, 0, 0) : Rgba(level, level, level));
    }

    const std::uint8_t* Row(std::int32_t y) override
    {
        const Picture& from = source_.Form();
        const int bits = Form().storedBits;
        const std::int32_t sy = y - top_;
        // Canvas rows above or below the source are pure fill, and the source is not asked for a
        // row it does not have.
        const std::uint8_t* stored = sy >= 0 && sy < from.height ? source_.Row(sy) : nullptr;
        for (std::int32_t x = 0; x < Form().width; ++x) {
            const std::int32_t sx = x - left_;
            std::uint32_t value = fill_;
            if (stored != nullptr && sx >= 0 && sx < from.width) {
                // When the depths differ, the source has a palette and the canvas went to 32 bits,
                // so the index is exchanged for its colour.
                value = StoredValue(stored, from.storedBits, sx);
                if (bits != from.storedBits)
                    value = from.palette[value];
            }
            SetStoredValue(row_.data(), bits, x, value);
        }
        return row_.data();
    }

    static std::uint64_t Bytes(const Picture& form) { return form.stride; }

private:
    Rows& source_;
    std::int32_t left_;
    std::int32_t top_;
    std::uint32_t fill_ = 0;
    std::vector<std::uint8_t> row_;
};

// The chain's steps and what they hold, from the picture's form alone.
struct Chain {
    Moves moves;
    // The size asked for, or the one that FitSize worked out from a box.
    std::optional<PictureSize> resize;
    OperationsPlan plan;
};

// Follows the same steps, in the same order, as RunOperations builds them, and makes the forms
// with the same functions as the steps' constructors, so that the planned form is the one whose
// rows come out. A change to one has to be made in the other.
Chain PlanChain(const Picture& form, const PictureOperations& operations, Background background)
{
    assert(!(operations.resize && operations.fit));
    if (form.storedBits == 0 && operations.Any())
        throw Exception("a metafile has no pixels to crop, rotate, flip, resize or fit",
                        kResaveStep);
    Chain chain{PlanMoves(form, operations), operations.resize, {}};
    OperationsPlan& plan = chain.plan;
    plan.form = FormLike(form, chain.moves.width, chain.moves.height);
    // Counted even without a crop, turn or flip, because RunOperations always puts MovedRows at
    // the bottom of the chain.
    plan.bytes = MovedRows::Bytes(plan.form);
    // The stage names the last step that applies, so the later steps below overwrite it.
    plan.stage = operations.flip != Flip::None ? "flipping the picture"
                 : operations.rotate != 0      ? "rotating the picture"
                 : operations.crop             ? "cropping the picture"
                                               : "";
    // The box is fitted to the size after crop and turn: a 300 x 200 picture turned by 90 is 200 x
    // 300, and in a box of 100 x 100 becomes 66 x 100.
    if (operations.fit)
        chain.resize = FitSize({plan.form.width, plan.form.height}, *operations.fit);
    if (chain.resize) {
        // The bytes are taken before plan.form is replaced, since they depend on the size going
        // into the resize as well as on the one coming out.
        plan.bytes += ResizedRows::Bytes(plan.form, *chain.resize, operations.colour);
        plan.form = operations.colour ? ColourForm(*chain.resize) : GreyForm(*chain.resize);
        plan.stage = operations.fit ? "fitting the picture" : "resizing the picture";
    }
    if (operations.canvas) {
        plan.form = CanvasForm(plan.form, *operations.canvas, background, operations.colour);
        plan.bytes += CanvasRows::Bytes(plan.form);
        plan.stage = "putting the picture on its canvas";
    }
    return chain;
}

} // namespace

// The largest size of the source's proportions within the box, with the other side rounded down
// but at least 1: 1000 x 1 in 100 x 100 gives 100 x 1, not a height of 0. Smaller pictures are
// enlarged: 10 x 10 in 100 x 50 becomes 50 x 50.
PictureSize FitSize(PictureSize source, PictureSize box)
{
    // In 64 bits, as the products of two sides below can pass 32.
    const std::int64_t sw = source.width;
    const std::int64_t sh = source.height;
    // The side that reaches the box first sets the scale.
    if (std::int64_t{box.width} * sh <= std::int64_t{box.height} * sw)
        return {box.width,
                static_cast<std::int32_t>(std::max<std::int64_t>(1, sh * box.width / sw))};
    return {static_cast<std::int32_t>(std::max<std::int64_t>(1, sw * box.height / sh)), box.height};
}

OperationsPlan PlanOperations(const Picture& form, const PictureOperations& operations,
                              Background background)
{
    return PlanChain(form, operations, background).plan;
}

void RunOperations(const Picture& picture, const PictureOperations& operations,
                   Background background, PictureSink& sink)
{
    const Chain chain = PlanChain(picture, operations, background);
    MovedRows moved(picture, chain.moves);
    // Declared after moved and in the order of the chain, so that each step is destroyed before
    // the one it refers to.
    std::optional<ResizedRows> resized;
    std::optional<CanvasRows> canvas;
    Rows* last = &moved;
    if (chain.resize)
        last = &resized.emplace(*last, *chain.resize, background, operations.colour);
    if (operations.canvas)
        last = &canvas.emplace(*last, *operations.canvas, background, operations.colour);
    // Rows are pulled from the top of the chain strictly from first to last, which is why the sink
    // can be promised them in order.
    sink.Start(chain.plan.form, true);
    for (std::int32_t y = 0; y < chain.plan.form.height; ++y)
        sink.Row(y, last->Row(y));
    sink.Finish();
}

Picture ApplyOperations(Picture picture, const PictureOperations& operations, Background background)
{
    // Without operations the picture goes back as it came, so a metafile, which PlanChain would
    // refuse for any operation, passes through here.
    if (!operations.Any())
        return picture;
    PictureCollector collector;
    RunOperations(picture, operations, background, collector);
    return collector.Take();
}

bool StreamsOperations(const PictureOperations& operations)
{
    // The sink's row-by-row way knows how to average and nothing else, so a crop, turn, flip or
    // canvas rules it out.
    return operations.Resizes() && !operations.crop && operations.rotate == 0 &&
           operations.flip == Flip::None && !operations.canvas;
}

// What one picture needs between Start and Finish. Either whole is set and collects the source, or
// the tables and sums below it are in use; Start decides which.
struct OperationsSink::State {
    OperationsPlan plan;
    // Pixels in any order: the picture as decoded.
    std::optional<PictureCollector> whole;
    // The source's form without its pixels, copied because Row still needs its size, depth and
    // palette after Start has returned.
    Picture from;
    std::array<std::uint8_t, 256> table{};
    Shares columns;
    Shares rows;
    std::vector<std::uint8_t> luma;
    // For colour: WeightedColours of a source row.
    std::vector<std::uint32_t> weighted;
    // A source row across each target column, and the sums of the first target row not
    // yet handed on, which is the only one that source rows can still add to; four
    // numbers a column for colour.
    std::vector<std::uint64_t> across;
    std::vector<std::uint64_t> sums;
    std::vector<std::uint8_t> row;
    // How many target rows have been handed on, and so also the index of the one that sums belongs
    // to.
    std::size_t done = 0;
};

OperationsSink::OperationsSink(const PictureOperations& operations, Background background,
                               PictureSink& next, const MemoryBudget& budget, std::string_view name)
    : operations_(operations), background_(background), next_(next), budget_(budget), name_(name)
{
    assert(StreamsOperations(operations));
}

// Defined here, where State is a complete type, as the owning pointer needs that to delete it.
OperationsSink::~OperationsSink() = default;

void OperationsSink::Accept(const Picture& form) const
{
    const OperationsPlan plan = PlanOperations(form, operations_, background_);
    // The next sink is asked about the form it will receive, not about the source's.
    next_.Accept(plan.form);
    CheckMemory(BytesNeeded(form, true), budget_, name_, plan.stage);
}

std::uint64_t OperationsSink::BytesNeeded(const Picture& form, bool rowsInOrder) const
{
    const OperationsPlan plan = PlanOperations(form, operations_, background_);
    // On top of the plan comes a 64-bit number for each target column: for grey, State keeps a row
    // of sums in across that ResizedRows does without. The next sink gets its rows in order either
    // way, and the whole source is added when its own rows are not.
    return plan.bytes + std::uint64_t(plan.form.width) * sizeof(std::uint64_t) +
           next_.BytesNeeded(plan.form, true) +
           (rowsInOrder ? 0 : std::uint64_t{form.stride} * std::uint64_t(form.height));
}

void OperationsSink::Start(const Picture& form, bool rowsInOrder)
{
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.plan = PlanOperations(form, operations_, background_);
    if (!rowsInOrder) {
        s.whole.emplace();
        // The next sink is not started yet; RunOperations does that from Finish, once the picture
        // is complete.
        s.whole->Start(form, false);
        return;
    }
    s.from = form;
    s.from.pixels.clear();
    // From here on the set-up matches ResizedRows, with the same tables and shares, so both ways
    // give the same pixels.
    for (std::size_t i = 0; i < form.palette.size() && i < s.table.size(); ++i)
        s.table[i] = PixelLuma(form.palette[i], background_);
    s.columns = MakeShares(form.width, s.plan.form.width);
    s.rows = MakeShares(form.height, s.plan.form.height);
    const std::size_t channels = operations_.colour ? 4 : 1;
    if (operations_.colour)
        s.weighted.resize(4 * std::size_t(form.width));
    else
        s.luma.resize(std::size_t(form.width));
    s.across.resize(std::size_t(s.plan.form.width) * channels);
    s.sums.assign(std::size_t(s.plan.form.width) * channels, 0);
    s.row.resize(s.plan.form.stride);
    next_.Start(s.plan.form, true);
}

void OperationsSink::Row(std::int32_t y, const std::uint8_t* stored)
{
    State& s = *state_;
    // Nothing can be averaged yet when rows come in any order, so they are just stored.
    if (s.whole) {
        s.whole->Row(y, stored);
        return;
    }
    // As ResizedRows adds them up, a source row at a time.
    const Picture& from = s.from;
    const auto targets = std::size_t(s.plan.form.width);
    if (operations_.colour) {
        WeightedColours(stored, from, s.weighted.data());
        AcrossRow(s.columns, s.weighted.data(), 4, s.across.data(), targets);
    } else if (from.storedBits == 32) {
        for (std::size_t x = 0; x < s.luma.size(); ++x) {
            const std::uint8_t* p = stored + 4 * x;
            // An opaque pixel's luma as PixelLuma works it out, without a call.
            s.luma[x] = p[3] == 255 ? static_cast<std::uint8_t>(
                                          (299u * p[0] + 587u * p[1] + 114u * p[2] + 500) / 1000)
                                    : PixelLuma(Rgba(p[0], p[1], p[2], p[3]), background_);
        }
    } else {
        for (std::int32_t x = 0; x < from.width; ++x)
            s.luma[std::size_t(x)] = s.table[StoredValue(stored, from.storedBits, x)];
    }
    if (!operations_.colour)
        for (std::size_t i = 0; i < s.across.size(); ++i) {
            std::uint64_t across = 0;
            for (const Share& column : s.columns.Of(i))
                across += s.luma[std::size_t(column.source)] * column.weight;
            s.across[i] = across;
        }
    const std::uint64_t area = std::uint64_t(from.width) * std::uint64_t(from.height);
    // One source row can touch several target rows. From 2 rows to 3, source row 0 completes
    // target row 0 and adds weight 1 to target row 1, then the loop stops; source row 1 completes
    // target rows 1 and 2.
    while (s.done < std::size_t(s.plan.form.height)) {
        const std::span<const Share> shares = s.rows.Of(s.done);
        // The next target row begins below this source row, so its sums stay at 0 until a later
        // one arrives.
        if (shares.front().source > y)
            break;
        // The shares name consecutive source rows, so the distance from the first is the index.
        // This needs the rows from first to last with none left out or repeated.
        const std::uint64_t weight = shares[std::size_t(y - shares.front().source)].weight;
        for (std::size_t i = 0; i < s.sums.size(); ++i)
            s.sums[i] += s.across[i] * weight;
        // The target row still needs later source rows, so its sums are kept for the next call.
        if (shares.back().source != y)
            break;
        if (operations_.colour)
            AveragedColours(s.sums.data(), targets, area, s.row.data());
        else
            for (std::size_t i = 0; i < s.sums.size(); ++i)
                s.row[i] = static_cast<std::uint8_t>((2 * s.sums[i] + area) / (2 * area));
        next_.Row(std::int32_t(s.done), s.row.data());
        // Cleared as soon as the row is handed on, because the same source row may go on to add to
        // the next target row.
        std::fill(s.sums.begin(), s.sums.end(), 0);
        ++s.done;
    }
}

void OperationsSink::Pixels(std::int32_t y, std::int32_t first, std::int32_t step,
                            std::int32_t count, const std::uint8_t* values)
{
    // Needs a Start with rowsInOrder false, since otherwise whole is empty.
    state_->whole->Pixels(y, first, step, count, values);
}

void OperationsSink::Finish()
{
    if (state_->whole) {
        // Taken out before the state is dropped, and kept here while RunOperations reads from it.
        const Picture picture = state_->whole->Take();
        state_.reset();
        RunOperations(picture, operations_, background_, next_);
        // RunOperations has already started and finished the next sink, so the call to Finish
        // below must not be reached.
        return;
    }
    state_.reset();
    next_.Finish();
}
