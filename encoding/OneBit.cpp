#include "encoding/OneBit.h"

#include "base/Exception.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr std::int32_t kRowsPerPage = 8;
constexpr std::int32_t kWhiteLevel = 255;

constexpr bool IsPureBlack(std::uint32_t rgba)
{
    return (rgba & 0xFFFFFF) == 0;
}

// Every channel laid over the background by its alpha, then the luma of the result.
std::uint8_t Luma(std::uint32_t rgba, std::uint32_t background)
{
    std::uint32_t red = rgba & 0xFF;
    std::uint32_t green = rgba >> 8 & 0xFF;
    std::uint32_t blue = rgba >> 16 & 0xFF;
    const std::uint32_t alpha = rgba >> 24;
    if (alpha != 255) {
        const auto over = [&](std::uint32_t channel) {
            return (channel * alpha + background * (255 - alpha) + 127) / 255;
        };
        red = over(red);
        green = over(green);
        blue = over(blue);
    }
    return static_cast<std::uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

// The luma of every pixel of a row; a palette's colours are worked out once.
class LumaReader {
public:
    LumaReader(const Picture& picture, std::uint32_t background)
        : picture_(picture), background_(background)
    {
        if (picture.storedBits == 1 || picture.storedBits == 8) {
            assert(picture.palette.size() == (picture.storedBits == 1 ? 2u : 256u));
            for (std::size_t i = 0; i < picture.palette.size(); ++i)
                table_[i] = Luma(picture.palette[i], background);
        }
    }

    void Read(std::int32_t y, std::uint8_t* luma) const
    {
        const std::uint8_t* row =
            picture_.pixels.data() + static_cast<std::size_t>(y) * picture_.stride;
        const auto width = static_cast<std::size_t>(picture_.width);
        switch (picture_.storedBits) {
        case 1:
            for (std::size_t x = 0; x < width; ++x)
                luma[x] = table_[(row[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 8:
            for (std::size_t x = 0; x < width; ++x)
                luma[x] = table_[row[x]];
            break;
        default:
            for (std::size_t x = 0; x < width; ++x, row += 4)
                luma[x] = Luma(Rgba(row[0], row[1], row[2], row[3]), background_);
            break;
        }
    }

private:
    const Picture& picture_;
    std::uint32_t background_;
    std::array<std::uint8_t, 256> table_{};
};

// The 8 x 8 Bayer matrix, each size built from the one half its size:
// M2n[y][x] = 4 * Mn[y % n][x % n] + M2[y / n][x / n].
constexpr std::array<std::array<std::uint8_t, 8>, 8> MakeBayer()
{
    constexpr std::uint8_t m2[2][2] = {{0, 2}, {3, 1}};
    std::array<std::array<std::uint8_t, 8>, 8> m{};
    for (int n = 1; n < 8; n *= 2) {
        std::array<std::array<std::uint8_t, 8>, 8> next{};
        for (int y = 0; y < 2 * n; ++y)
            for (int x = 0; x < 2 * n; ++x)
                next[y][x] = static_cast<std::uint8_t>(4 * m[y % n][x % n] + m2[y / n][x / n]);
        m = next;
    }
    return m;
}

constexpr auto kBayer = MakeBayer();

struct Share {
    int dx;
    int dy;
    int weight;
};

// A pixel's own error goes to the neighbours still ahead. The shares are summed
// exactly, in units of 1 / divisor, and each pixel's sum is rounded once to the
// nearest whole value, halves away from zero, so that a grey picture and its negative
// (with threshold 256 - N) give exactly opposite bits. Shares that would leave the
// picture are dropped.
struct Diffusion {
    std::span<const Share> shares;
    int divisor;
};

constexpr Share kFloydSteinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
constexpr Share kAtkinson[] = {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}};

constexpr int kMargin = 2; // the farthest reach of a share left or right
constexpr std::size_t kRowsAhead = 3;

int RoundedQuotient(int sum, int divisor)
{
    const int sign = sum < 0 ? -1 : 1;
    return sign * ((sign * sum + divisor / 2) / divisor);
}

class ErrorDiffusion {
public:
    ErrorDiffusion(const Diffusion& diffusion, std::int32_t width, int threshold)
        : diffusion_(diffusion), width_(width), threshold_(threshold)
    {
        for (auto& row : errors_)
            row.assign(static_cast<std::size_t>(width) + 2 * kMargin, 0);
    }

    void Row(const std::uint8_t* luma, std::uint8_t* black)
    {
        std::int32_t* ahead[kRowsAhead];
        for (std::size_t i = 0; i < kRowsAhead; ++i)
            ahead[i] = errors_[i].data() + kMargin;
        const std::int32_t* here = ahead[0];
        for (std::int32_t x = 0; x < width_; ++x) {
            const int value = luma[x] + RoundedQuotient(here[x], diffusion_.divisor);
            const bool isBlack = value < threshold_;
            black[x] = isBlack;
            const int error = value - (isBlack ? 0 : kWhiteLevel);
            // A share that leaves the picture at either side lands in the margin, which
            // is never read.
            for (const Share& share : diffusion_.shares)
                ahead[share.dy][x + share.dx] += error * share.weight;
        }
        std::rotate(errors_.begin(), errors_.begin() + 1, errors_.end());
        std::fill(errors_.back().begin(), errors_.back().end(), 0);
    }

private:
    Diffusion diffusion_;
    std::int32_t width_;
    int threshold_;
    std::array<std::vector<std::int32_t>, kRowsAhead> errors_;
};

// black holds 0 or 1 a pixel.
void PackRow(const std::uint8_t* black, std::int32_t width, std::uint8_t* out)
{
    for (std::int32_t x = 0; x < width; x += 8) {
        const std::int32_t count = std::min(width - x, 8);
        unsigned byte = 0;
        for (std::int32_t i = 0; i < count; ++i)
            byte = byte << 1 | black[x + i];
        out[x >> 3] = static_cast<std::uint8_t>(byte << (8 - count));
    }
}

// A one-bit picture's rows, byte by byte, when each bit value is black or white as a whole.
// The rows may be mapped where they are: a row of the result is never longer than its
// row of the picture, so no byte is written before it has been read.
void MapOneBitRows(const Picture& picture, bool zeroBlack, bool oneBlack, std::size_t stride,
                   std::uint8_t* out)
{
    const std::uint8_t whenZero = zeroBlack ? 0xFF : 0x00;
    const std::uint8_t whenOne = oneBlack ? 0xFF : 0x00;
    for (std::int32_t y = 0; y < picture.height; ++y, out += stride) {
        const std::uint8_t* in =
            picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride;
        for (std::size_t i = 0; i < stride; ++i)
            out[i] = static_cast<std::uint8_t>((in[i] & whenOne) | (~in[i] & whenZero));
    }
}

std::uint32_t BackgroundLevel(const OneBitOptions& options)
{
    return options.background == Background::White ? 255 : 0;
}

void ConvertRows(const Picture& picture, const OneBitOptions& options, Picture& result)
{
    const std::uint32_t background = BackgroundLevel(options);
    const LumaReader reader(picture, background);
    const auto width = static_cast<std::size_t>(picture.width);
    std::vector<std::uint8_t> luma(width);
    std::vector<std::uint8_t> black(width);
    std::optional<ErrorDiffusion> diffusion;
    if (options.rule == OneBitRule::FloydSteinberg)
        diffusion.emplace(Diffusion{kFloydSteinberg, 16}, picture.width, options.threshold);
    else if (options.rule == OneBitRule::Atkinson)
        diffusion.emplace(Diffusion{kAtkinson, 8}, picture.width, options.threshold);

    for (std::int32_t y = 0; y < picture.height; ++y) {
        reader.Read(y, luma.data());
        if (diffusion) {
            diffusion->Row(luma.data(), black.data());
        } else if (options.rule == OneBitRule::Ordered) {
            const auto& bayer = kBayer[static_cast<std::size_t>(y % 8)];
            for (std::size_t x = 0; x < width; ++x)
                black[x] = luma[x] < 4 * bayer[x % 8] + 2;
        } else {
            for (std::size_t x = 0; x < width; ++x)
                black[x] = luma[x] < options.threshold;
        }
        PackRow(black.data(), picture.width,
                result.pixels.data() + static_cast<std::size_t>(y) * result.stride);
    }
}

// Flips the picture's bits when asked, and clears the bits after each row's last pixel.
void FinishRows(std::int32_t height, bool invert, Picture& result)
{
    const std::uint8_t flip = invert ? 0xFF : 0x00;
    const int usedInLast = result.width % 8;
    const std::uint8_t lastMask =
        usedInLast == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - usedInLast));
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = result.pixels.data() + static_cast<std::size_t>(y) * result.stride;
        for (std::size_t i = 0; i < result.stride; ++i)
            row[i] ^= flip;
        if (result.stride != 0)
            row[result.stride - 1] &= lastMask;
    }
}

} // namespace

std::int32_t OneBitHeight(std::int32_t height, const OneBitOptions& options)
{
    if (options.pad && height % kRowsPerPage != 0)
        return height + kRowsPerPage - height % kRowsPerPage;
    return height;
}

Picture MakeOneBit(Picture picture, const OneBitOptions& options)
{
    assert(picture.width >= 0 && picture.height >= 0);
    assert(options.threshold >= 0 && options.threshold <= 256);
    if (options.rule == OneBitRule::AsStored && !picture.IsOneBit())
        throw Exception("Only monochrome images can be processed");
    if (picture.kind == PictureKind::Metafile)
        throw Exception("A metafile has no pixels to make one-bit");

    Picture result;
    result.kind = PictureKind::Bitmap;
    result.width = picture.width;
    result.height = OneBitHeight(picture.height, options);
    result.storedBits = 1;
    result.fileBits = 1;
    result.stride = (static_cast<std::size_t>(picture.width) + 7) / 8;
    result.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
    const std::size_t size = result.stride * static_cast<std::size_t>(result.height);

    // A one-bit picture whose bit values stay black or white as a whole is mapped in
    // its own rows, so that a large picture is never held twice.
    if (picture.storedBits == 1 &&
        (options.rule == OneBitRule::AsStored || options.rule == OneBitRule::Threshold)) {
        const auto isBlack = [&](std::uint32_t color) {
            return options.rule == OneBitRule::AsStored
                       ? IsPureBlack(color)
                       : Luma(color, BackgroundLevel(options)) < options.threshold;
        };
        MapOneBitRows(picture, isBlack(picture.palette[0]), isBlack(picture.palette[1]),
                      result.stride, picture.pixels.data());
        result.pixels = std::move(picture.pixels);
        // Cut to the mapped rows first, so that the padding rows are new, white ones.
        result.pixels.resize(result.stride * static_cast<std::size_t>(picture.height));
        result.pixels.resize(size, 0);
    } else {
        result.pixels.assign(size, 0);
        ConvertRows(picture, options, result);
    }
    FinishRows(picture.height, options.invert, result);
    return result;
}
