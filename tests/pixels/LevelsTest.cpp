#include "pixels/Levels.h"

#include "base/Exception.h"
#include "pixels/OneBit.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

Picture RgbaPicture(std::int32_t width, std::int32_t height,
                    const std::function<std::uint32_t(std::int32_t x, std::int32_t y)>& color)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.storedBits = 32;
    picture.fileBits = 32;
    picture.stride = static_cast<std::size_t>(width) * 4;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t rgba = color(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                picture.pixels.push_back(static_cast<std::uint8_t>(rgba >> shift));
        }
    return picture;
}

Picture RandomPicture(std::int32_t width, std::int32_t height, unsigned seed)
{
    std::mt19937 random(seed);
    return RgbaPicture(width, height, [&](std::int32_t, std::int32_t) {
        const std::uint32_t rgba = random();
        // Most pixels opaque, as in a photo; the rest of any alpha.
        return random() % 4 != 0 ? rgba | 0xFF000000 : rgba;
    });
}

LevelsOptions Options(std::vector<int> maxima, LevelRule rule = LevelRule::Nearest)
{
    LevelsOptions options;
    options.maxima = std::move(maxima);
    options.rule = rule;
    return options;
}

// The maxima of every grey and colour format, red, green, blue: rgb332 in either order.
const std::vector<std::vector<int>> kFormatMaxima = {
    {3}, {15}, {255}, {7, 7, 3}, {3, 7, 7}, {31, 63, 31}, {255, 255, 255}};

const struct {
    const char* name;
    LevelRule rule;
} kDithers[] = {{"floyd-steinberg", LevelRule::FloydSteinberg},
                {"atkinson", LevelRule::Atkinson},
                {"ordered", LevelRule::Ordered}};

// Two levels of one channel are the one-bit step at threshold 128 with white as level 1:
// the diffusions share its weights, row order and rounding, and ordered its matrix.
TEST(MakeLevels, TwoLevelsOfLumaAreTheOneBitStep)
{
    const struct {
        const char* name;
        LevelRule levels;
        OneBitRule oneBit;
    } rules[] = {{"nearest", LevelRule::Nearest, OneBitRule::Threshold},
                 {"floyd-steinberg", LevelRule::FloydSteinberg, OneBitRule::FloydSteinberg},
                 {"atkinson", LevelRule::Atkinson, OneBitRule::Atkinson},
                 {"ordered", LevelRule::Ordered, OneBitRule::Ordered}};
    const Picture picture = RandomPicture(37, 23, 5);
    for (const auto& rule : rules)
        for (const bool black : {false, true}) {
            SCOPED_TRACE(std::string(rule.name) + (black ? ", over black" : ", over white"));
            LevelsOptions levels = Options({1}, rule.levels);
            levels.background = black ? Rgba(0, 0, 0) : Rgba(255, 255, 255);
            OneBitOptions oneBit;
            oneBit.rule = rule.oneBit;
            oneBit.background = black ? Background::Black : Background::White;
            const LevelPicture result = MakeLevels(picture, levels);
            const Picture bits = MakeOneBit(picture, oneBit);
            for (std::int32_t y = 0; y < picture.height; ++y)
                for (std::int32_t x = 0; x < picture.width; ++x)
                    ASSERT_EQ(result.levels[static_cast<std::size_t>(y * picture.width + x)],
                              PixelRgba(bits, x, y) == Rgba(255, 255, 255) ? 1 : 0)
                        << "at (" << x << ", " << y << ")";
        }
}

// Alpha laid over the background per channel, C' = (C A + Bg (255 - A) + 127) / 255,
// the luma (299 R + 587 G + 114 B + 500) / 1000, and the mask where A >= 128.
TEST(MakeLevels, LaysAlphaOverTheBackgroundColour)
{
    const std::uint32_t colour = Rgba(200, 10, 90);
    const struct {
        const char* name;
        std::uint32_t background;
        std::uint32_t alpha;
        std::array<int, 3> rgb;
        bool masked;
    } cases[] = {
        {"opaque", Rgba(0, 0, 0), 255, {200, 10, 90}, true},
        {"transparent over white", Rgba(255, 255, 255), 0, {255, 255, 255}, false},
        {"transparent over a colour", Rgba(0x33, 0x66, 0xCC), 0, {0x33, 0x66, 0xCC}, false},
        // (200 * 127 + 51 * 128 + 127) / 255 = 125, (10 * 127 + 102 * 128 + 127) / 255 = 56,
        // (90 * 127 + 204 * 128 + 127) / 255 = 147.
        {"alpha 127 over a colour", Rgba(0x33, 0x66, 0xCC), 127, {125, 56, 147}, false},
        // (200 * 128 + 127) / 255 = 100, (10 * 128 + 127) / 255 = 5, 45.
        {"alpha 128 over black", Rgba(0, 0, 0), 128, {100, 5, 45}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = RgbaPicture(
            1, 1, [&](std::int32_t, std::int32_t) { return (colour & 0xFFFFFF) | c.alpha << 24; });
        LevelsOptions options = Options({255, 255, 255});
        options.background = c.background;
        options.mask = true;
        const LevelPicture rgb = MakeLevels(picture, options);
        EXPECT_EQ(rgb.levels, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.rgb[0]),
                                                         static_cast<std::uint8_t>(c.rgb[1]),
                                                         static_cast<std::uint8_t>(c.rgb[2])}));
        EXPECT_EQ(rgb.mask, std::vector<std::uint8_t>{c.masked});
        options.maxima = {255};
        const int luma = (299 * c.rgb[0] + 587 * c.rgb[1] + 114 * c.rgb[2] + 500) / 1000;
        EXPECT_EQ(MakeLevels(picture, options).levels,
                  std::vector<std::uint8_t>{static_cast<std::uint8_t>(luma)});
    }
}

// Without a mask none is kept.
TEST(MakeLevels, KeepsAMaskOnlyWhenAsked)
{
    const Picture picture = RandomPicture(5, 4, 2);
    EXPECT_TRUE(MakeLevels(picture, Options({15})).mask.empty());
}

// For every value v of every format's channels, a flat area's mean level is v's within
// half a level, |mean - v M / 255| <= 1/2, of the two levels around v alone, and of both
// where v is a quarter to three quarters of a step past the lower.
TEST(MakeLevels, DithersKeepAFlatAreasMeanWithinHalfALevel)
{
    constexpr std::int32_t kSide = 32;
    for (const auto& dither : kDithers)
        for (const std::vector<int>& maxima : kFormatMaxima)
            for (std::uint32_t v = 0; v < 256; ++v) {
                const std::uint32_t colour =
                    maxima.size() == 1 ? Rgba(v, v, v) : Rgba(v, 255 - v, v * 37 % 256);
                const Picture flat =
                    RgbaPicture(kSide, kSide, [&](std::int32_t, std::int32_t) { return colour; });
                const LevelPicture result = MakeLevels(flat, Options(maxima, dither.rule));
                const std::size_t channels = maxima.size();
                for (std::size_t c = 0; c < channels; ++c) {
                    const std::int64_t value = colour >> (8 * c) & 0xFF;
                    const std::int64_t below = value * maxima[c] / 255;
                    const std::int64_t above = (value * maxima[c] + 254) / 255;
                    std::int64_t sum = 0;
                    std::set<std::int64_t> used;
                    for (std::size_t i = c; i < result.levels.size(); i += channels) {
                        sum += result.levels[i];
                        used.insert(result.levels[i]);
                    }
                    const std::int64_t n = kSide * kSide;
                    SCOPED_TRACE(std::string(dither.name) + ", M " + std::to_string(maxima[c]) +
                                 ", value " + std::to_string(value));
                    // 2 |sum * 255 - n v M| <= n * 255
                    ASSERT_LE(2 * std::abs(sum * 255 - n * value * maxima[c]), n * 255);
                    const std::int64_t quarters = value * maxima[c] * 4 / 255 % 4;
                    for (const std::int64_t level : used)
                        ASSERT_TRUE(level == below || level == above) << "level " << level;
                    if (quarters == 1 || quarters == 2) {
                        ASSERT_EQ(used.size(), 2u);
                    }
                }
            }
}

// An animation's still areas stay still: with ordered, a pixel's levels depend on its
// value and place alone.
TEST(MakeLevels, OrderedLevelsDependOnThePixelAlone)
{
    const Picture before = RandomPicture(24, 16, 9);
    Picture after = before;
    for (std::size_t i = 0; i < after.pixels.size(); i += 4 * 7)
        after.pixels[i] ^= 0x5A;
    const LevelsOptions options = Options({31, 63, 31}, LevelRule::Ordered);
    const LevelPicture a = MakeLevels(before, options);
    const LevelPicture b = MakeLevels(after, options);
    for (std::size_t pixel = 0; pixel < a.levels.size() / 3; ++pixel)
        for (std::size_t c = 0; c < 3 && pixel % 7 != 0; ++c)
            ASSERT_EQ(a.levels[pixel * 3 + c], b.levels[pixel * 3 + c]) << "pixel " << pixel;
}

TEST(MakeLevels, InvertFlipsEveryLevelAfterTheRest)
{
    const Picture picture = RandomPicture(19, 11, 3);
    for (const LevelRule rule :
         {LevelRule::Nearest, LevelRule::FloydSteinberg, LevelRule::Atkinson, LevelRule::Ordered})
        for (const std::vector<int>& maxima : kFormatMaxima) {
            LevelsOptions options = Options(maxima, rule);
            options.mask = true;
            const LevelPicture plain = MakeLevels(picture, options);
            options.invert = true;
            const LevelPicture inverted = MakeLevels(picture, options);
            ASSERT_EQ(inverted.levels.size(), plain.levels.size());
            for (std::size_t i = 0; i < plain.levels.size(); ++i)
                ASSERT_EQ(inverted.levels[i], maxima[i % maxima.size()] - plain.levels[i]);
            EXPECT_EQ(inverted.mask, plain.mask) << "the mask is not flipped";
        }
}

// A reader may hand pixels in any order (an interlaced PNG's passes) or as palette
// indices: the levels are those of the same colours in rows.
TEST(LevelsSink, TakesPixelsInAnyOrderAndOfAnyStoredForm)
{
    const Picture rgba = RandomPicture(13, 9, 4);
    Picture indexed = rgba;
    indexed.storedBits = 8;
    indexed.stride = 13;
    indexed.pixels.clear();
    for (std::int32_t y = 0; y < rgba.height; ++y)
        for (std::int32_t x = 0; x < rgba.width; ++x) {
            indexed.palette.push_back(PixelRgba(rgba, x, y));
            indexed.pixels.push_back(static_cast<std::uint8_t>(indexed.palette.size() - 1));
        }
    indexed.palette.resize(256);
    for (const LevelRule rule : {LevelRule::FloydSteinberg, LevelRule::Ordered}) {
        LevelsOptions options = Options({7, 7, 3}, rule);
        options.mask = true;
        const LevelPicture expected = MakeLevels(rgba, options);
        EXPECT_EQ(MakeLevels(indexed, options), expected);
        for (const Picture* picture : std::initializer_list<const Picture*>{&rgba, &indexed}) {
            SCOPED_TRACE(picture->storedBits);
            const std::size_t bytes = picture->storedBits / 8;
            LevelsSink sink(options);
            sink.Start(FormOf(*picture), false);
            // Columns 2, 5, 8, ... of every row from the bottom up, then the others.
            for (const bool thirds : {true, false})
                for (std::int32_t y = picture->height - 1; y >= 0; --y)
                    for (std::int32_t x = 0; x < picture->width; ++x)
                        if ((x % 3 == 2) == thirds)
                            sink.Pixels(y, x, 1, 1,
                                        picture->pixels.data() +
                                            static_cast<std::size_t>(y) * picture->stride +
                                            static_cast<std::size_t>(x) * bytes);
            sink.Finish();
            EXPECT_EQ(sink.Take(), expected);
        }
    }
}

TEST(LevelsSink, RefusesAMetafileAndAPictureBeyondTheBudget)
{
    Picture metafile;
    metafile.kind = PictureKind::Metafile;
    LevelsSink sink(Options({31, 63, 31}));
    try {
        sink.Accept(metafile);
        FAIL() << "a metafile was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "A metafile has no pixels to convert");
    }
    // 16384 x 16384 pixels of three levels are 768 MB, more than the 256 MB by default.
    Picture form;
    form.width = 16384;
    form.height = 16384;
    form.storedBits = 32;
    form.stride = 16384 * 4;
    try {
        StartSink(sink, form, true, 0, MemoryBudget{}, "big.png");
        FAIL() << "a picture beyond the budget was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "big.png: decoding the picture needs 768 MB of memory, more "
                               "than the limit of 256 MB");
    }
}

TEST(LevelPreview, ExpandsEachLevelBackToEightBits)
{
    // (level * 255 + M / 2) / M.
    const struct {
        int maximum;
        std::vector<std::uint8_t> levels;
        std::vector<std::uint8_t> values;
    } cases[] = {{3, {0, 1, 2, 3}, {0, 85, 170, 255}},
                 {7, {1, 3, 6}, {36, 109, 219}},
                 {31, {1, 16, 30}, {8, 132, 247}},
                 {63, {1, 32, 62}, {4, 130, 251}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximum);
        LevelPicture grey;
        grey.width = static_cast<std::int32_t>(c.levels.size());
        grey.height = 1;
        grey.maxima = {c.maximum};
        grey.levels = c.levels;
        const Picture preview = LevelPreview(grey);
        ASSERT_EQ(preview.width, grey.width);
        for (std::int32_t x = 0; x < grey.width; ++x) {
            const std::uint32_t v = c.values[static_cast<std::size_t>(x)];
            EXPECT_EQ(PixelRgba(preview, x, 0), Rgba(v, v, v));
        }
    }
    LevelPicture colour;
    colour.width = 2;
    colour.height = 1;
    colour.maxima = {31, 63, 31};
    colour.levels = {31, 0, 16, 1, 32, 30};
    const Picture preview = LevelPreview(colour);
    EXPECT_EQ(PixelRgba(preview, 0, 0), Rgba(255, 0, 132));
    EXPECT_EQ(PixelRgba(preview, 1, 0), Rgba(8, 130, 247));
}

} // namespace
