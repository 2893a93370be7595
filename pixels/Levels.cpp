#include "pixels/Levels.h"

#include "base/Exception.h"
#include "pixels/Bayer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>

namespace {

// One 8-bit value per channel of a pixel, laid over the background: the luma for one
// channel, red, green and blue for three.
struct Samples {
    std::array<std::uint8_t, 3> values{};
    bool opaqueEnough = false;
};

std::uint32_t Over(std::uint32_t channel, std::uint32_t alpha, std::uint32_t background)
{
    return (channel * alpha + background * (255 - alpha) + 127) / 255;
}

Samples SamplesOf(std::uint32_t rgba, std::uint32_t background, std::size_t channels)
{
    std::uint32_t red = rgba & 0xFF;
    std::uint32_t green = rgba >> 8 & 0xFF;
    std::uint32_t blue = rgba >> 16 & 0xFF;
    const std::uint32_t alpha = rgba >> 24;
    if (alpha != 255) {
        red = Over(red, alpha, background & 0xFF);
        green = Over(green, alpha, background >> 8 & 0xFF);
        blue = Over(blue, alpha, background >> 16 & 0xFF);
    }
    Samples samples;
    samples.opaqueEnough = alpha >= 128;
    if (channels == 1)
        samples.values[0] =
            static_cast<std::uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
    else
        samples.values = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                          static_cast<std::uint8_t>(blue)};
    return samples;
}

// A value of any sign, its error carried to it, as a level of 0 to maximum.
int NearestLevel(int value, int maximum)
{
    return std::clamp((value * maximum + 127) / 255, 0, maximum);
}

// As the one-bit step: each pixel's shares, in units of 1 / divisor, rounded once to the
// nearest whole value, halves away from zero.
template <int divisor> int RoundedQuotient(int sum)
{
    constexpr int shift = std::countr_zero(static_cast<unsigned>(divisor));
    return (sum + divisor / 2 + (sum >> 31)) >> shift;
}

// The one-bit step's weights: Floyd-Steinberg 7/16 to the right and 3/16, 5/16 and 1/16
// below left, below and below right; Atkinson 1/8 to each of the two pixels to the right,
// the three below and the one two rows below. Every row left to right; shares that would
// leave the picture are dropped.
template <LevelRule rule> void Diffuse(LevelPicture& picture)
{
    constexpr int divisor = rule == LevelRule::FloydSteinberg ? 16 : 8;
    const std::size_t channels = picture.Channels();
    const auto width = static_cast<std::size_t>(picture.width);
    // One element a channel before the row and two after it take the shares that leave.
    const std::size_t length = (width + 3) * channels;
    std::vector<int> here(length, 0);
    std::vector<int> below(length, 0);
    std::vector<int> twoBelow(length, 0);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* line = picture.levels.data() + static_cast<std::size_t>(y) * width * channels;
        int* now = here.data() + channels;
        int* next = below.data() + channels;
        int* after = twoBelow.data() + channels;
        for (std::size_t c = 0; c < channels; ++c) {
            const int maximum = picture.maxima[c];
            const auto left = static_cast<std::ptrdiff_t>(channels);
            std::uint8_t* sample = line + c;
            for (std::size_t x = 0; x < width; ++x, sample += channels) {
                const std::size_t at = x * channels + c;
                const int value = *sample + RoundedQuotient<divisor>(now[at]);
                const int level = NearestLevel(value, maximum);
                const int error = value - ExpandLevel(level, maximum);
                *sample = static_cast<std::uint8_t>(level);
                if constexpr (rule == LevelRule::FloydSteinberg) {
                    now[at + channels] += 7 * error;
                    next[static_cast<std::ptrdiff_t>(at) - left] += 3 * error;
                    next[at] += 5 * error;
                    next[at + channels] += error;
                } else {
                    now[at + channels] += error;
                    now[at + 2 * channels] += error;
                    next[static_cast<std::ptrdiff_t>(at) - left] += error;
                    next[at] += error;
                    next[at + channels] += error;
                    after[at] += error;
                }
            }
        }
        std::swap(here, below);
        std::swap(below, twoBelow);
        std::fill(twoBelow.begin(), twoBelow.end(), 0);
    }
}

void Quantise(LevelPicture& picture, LevelRule rule)
{
    const std::size_t channels = picture.Channels();
    const auto width = static_cast<std::size_t>(picture.width);
    switch (rule) {
    case LevelRule::FloydSteinberg:
        return Diffuse<LevelRule::FloydSteinberg>(picture);
    case LevelRule::Atkinson:
        return Diffuse<LevelRule::Atkinson>(picture);
    case LevelRule::Nearest: {
        std::array<std::array<std::uint8_t, 256>, 3> table{};
        for (std::size_t c = 0; c < channels; ++c)
            for (int v = 0; v < 256; ++v)
                table[c][static_cast<std::size_t>(v)] =
                    static_cast<std::uint8_t>(NearestLevel(v, picture.maxima[c]));
        for (std::size_t i = 0; i < picture.levels.size(); i += channels)
            for (std::size_t c = 0; c < channels; ++c)
                picture.levels[i + c] = table[c][picture.levels[i + c]];
        return;
    }
    case LevelRule::Ordered: {
        std::array<std::array<int, 64>, 3> offsets{};
        for (std::size_t c = 0; c < channels; ++c)
            for (int b = 0; b < 64; ++b)
                offsets[c][static_cast<std::size_t>(b)] = OrderedOffset(b, picture.maxima[c]);
        for (std::int32_t y = 0; y < picture.height; ++y) {
            std::uint8_t* line =
                picture.levels.data() + static_cast<std::size_t>(y) * width * channels;
            for (std::size_t x = 0; x < width; ++x)
                for (std::size_t c = 0; c < channels; ++c) {
                    std::uint8_t& sample = line[x * channels + c];
                    const auto bayer =
                        static_cast<std::size_t>(BayerValue(static_cast<std::int32_t>(x), y));
                    sample = static_cast<std::uint8_t>(
                        NearestLevel(sample + offsets[c][bayer], picture.maxima[c]));
                }
        }
        return;
    }
    }
}

} // namespace

// The offsets of B = 0 to 31; that of 63 - B is the negative of B's:
// M = 1: 126 - 4 B, the one-bit step's
// M = 3: 42 41 39 38 37 35 34 33 31 30 29 27 26 25 23 22 21 19 18 17 15 14 13 11 10 9 7 6 5 3 2 1
// M = 7: 18 17 17 16 16 15 15 14 13 13 12 12 11 11 10 9 9 8 8 7 7 6 5 5 4 4 3 3 2 1 1 0
// M = 15: 8 8 8 8 7 7 7 7 6 6 6 5 5 5 5 4 4 4 4 3 3 3 3 2 2 2 1 1 1 1 0 0
// M = 31: 4 4 4 4 4 3 3 3 3 3 3 3 3 2 2 2 2 2 2 2 1 1 1 1 1 1 1 1 0 0 0 0
// M = 63: 2 for B = 0 to 7, 1 for 8 to 23, 0 for 24 to 31
// M = 255: 0
int OrderedOffset(int bayer, int maximum)
{
    assert(bayer >= 0 && bayer < 64 && maximum >= 1);
    const int numerator = (63 - 2 * bayer) * 255;
    const int denominator = 128 * maximum;
    const int magnitude = (std::abs(numerator) + denominator / 2) / denominator;
    return numerator < 0 ? -magnitude : magnitude;
}

int BayerValue(std::int32_t x, std::int32_t y)
{
    return kBayer[static_cast<std::size_t>(y % 8)][static_cast<std::size_t>(x % 8)];
}

LevelsSink::LevelsSink(const LevelsOptions& options) : options_(options)
{
    assert(options.maxima.size() == 1 || options.maxima.size() == 3);
    assert(std::all_of(options.maxima.begin(), options.maxima.end(),
                       [](int m) { return m >= 1 && m <= 255; }));
}

LevelsSink::~LevelsSink() = default;

void LevelsSink::Accept(const Picture& form) const
{
    if (form.kind == PictureKind::Metafile)
        throw Exception("A metafile has no pixels to convert", kResaveStep);
}

std::uint64_t LevelsSink::BytesNeeded(const Picture& form, bool) const
{
    const auto pixels =
        static_cast<std::uint64_t>(form.width) * static_cast<std::uint64_t>(form.height);
    const std::uint64_t channels = options_.maxima.size();
    const std::uint64_t errors =
        3 * (static_cast<std::uint64_t>(form.width) + 3) * channels * sizeof(int) *
        (options_.rule == LevelRule::FloydSteinberg || options_.rule == LevelRule::Atkinson);
    return pixels * channels + (options_.mask ? pixels : 0) + errors;
}

void LevelsSink::Start(const Picture& form, bool)
{
    assert(form.width >= 0 && form.height >= 0);
    Accept(form);
    form_ = form;
    result_ = LevelPicture();
    result_.width = form.width;
    result_.height = form.height;
    result_.maxima = options_.maxima;
    const std::size_t pixels =
        static_cast<std::size_t>(form.width) * static_cast<std::size_t>(form.height);
    result_.levels.assign(pixels * result_.Channels(), 0);
    if (options_.mask)
        result_.mask.assign(pixels, 0);
}

void LevelsSink::Put(std::int32_t x, std::int32_t y, std::uint32_t rgba)
{
    const std::size_t channels = result_.Channels();
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(result_.width) +
                           static_cast<std::size_t>(x);
    const Samples samples = SamplesOf(rgba, options_.background, channels);
    std::copy_n(samples.values.begin(), channels,
                result_.levels.begin() + static_cast<std::ptrdiff_t>(at * channels));
    if (!result_.mask.empty())
        result_.mask[at] = samples.opaqueEnough;
}

void LevelsSink::Row(std::int32_t y, const std::uint8_t* row)
{
    for (std::int32_t x = 0; x < form_.width; ++x) {
        const auto column = static_cast<std::size_t>(x);
        switch (form_.storedBits) {
        case 1:
            Put(x, y, form_.palette[(row[column >> 3] >> (7 - (column & 7))) & 1]);
            break;
        case 8:
            Put(x, y, form_.palette[row[column]]);
            break;
        default: {
            const std::uint8_t* p = row + column * 4;
            Put(x, y, Rgba(p[0], p[1], p[2], p[3]));
            break;
        }
        }
    }
}

void LevelsSink::Pixels(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                        const std::uint8_t* values)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t x = first + i * step;
        if (form_.storedBits == 32) {
            const std::uint8_t* p = values + static_cast<std::size_t>(i) * 4;
            Put(x, y, Rgba(p[0], p[1], p[2], p[3]));
        } else {
            Put(x, y, form_.palette[values[i]]);
        }
    }
}

void LevelsSink::Finish()
{
    Quantise(result_, options_.rule);
    if (options_.invert) {
        const std::size_t channels = result_.Channels();
        for (std::size_t i = 0; i < result_.levels.size(); ++i)
            result_.levels[i] =
                static_cast<std::uint8_t>(result_.maxima[i % channels] - result_.levels[i]);
    }
}

LevelPicture MakeLevels(const Picture& picture, const LevelsOptions& options)
{
    LevelsSink sink(options);
    sink.Start(FormOf(picture), true);
    for (std::int32_t y = 0; y < picture.height && picture.storedBits != 0; ++y)
        sink.Row(y, picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride);
    sink.Finish();
    return sink.Take();
}

Picture LevelPreview(const LevelPicture& levels)
{
    const std::size_t channels = levels.Channels();
    Picture preview;
    preview.width = levels.width;
    preview.height = levels.height;
    preview.storedBits = channels == 1 ? 8 : 32;
    preview.fileBits = channels == 1 ? 8 : 24;
    preview.stride = StrideFor(preview.storedBits, levels.width);
    if (channels == 1)
        for (std::uint32_t v = 0; v < 256; ++v)
            preview.palette.push_back(Rgba(v, v, v));
    const std::size_t pixels = levels.levels.size() / channels;
    preview.pixels.reserve(pixels * (channels == 1 ? 1 : 4));
    for (std::size_t i = 0; i < pixels; ++i) {
        for (std::size_t c = 0; c < channels; ++c)
            preview.pixels.push_back(static_cast<std::uint8_t>(
                ExpandLevel(levels.levels[i * channels + c], levels.maxima[c])));
        if (channels == 3)
            preview.pixels.push_back(255);
    }
    return preview;
}

LevelPicture LevelSheet(std::span<const LevelPicture> pictures)
{
    constexpr std::size_t kPerLine = 8;
    const LevelPicture& first = pictures.front();
    if (pictures.size() == 1)
        return first;
    const std::size_t count = pictures.size();
    const std::size_t channels = first.Channels();
    LevelPicture sheet;
    sheet.maxima = first.maxima;
    sheet.width = first.width * static_cast<std::int32_t>(std::min(count, kPerLine));
    sheet.height = first.height * static_cast<std::int32_t>((count + kPerLine - 1) / kPerLine);
    const auto sheetWidth = static_cast<std::size_t>(sheet.width);
    sheet.levels.assign(sheetWidth * static_cast<std::size_t>(sheet.height) * channels, 0);
    const std::size_t rowLevels = static_cast<std::size_t>(first.width) * channels;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t left = k % kPerLine * static_cast<std::size_t>(first.width);
        const std::size_t top = k / kPerLine * static_cast<std::size_t>(first.height);
        for (std::size_t y = 0; y < static_cast<std::size_t>(first.height); ++y)
            std::copy_n(pictures[k].levels.begin() + static_cast<std::ptrdiff_t>(y * rowLevels),
                        rowLevels,
                        sheet.levels.begin() + static_cast<std::ptrdiff_t>(
                                                   ((top + y) * sheetWidth + left) * channels));
    }
    return sheet;
}
