// The error diffusion against a plain reading of its rule: every pixel's value is its
// luma plus the shares of error it received, summed in sixteenths (Floyd-Steinberg) or
// eighths (Atkinson) and rounded once, halves away from zero; black below the threshold;
// its error the value minus 0 or 255, shared among the neighbours still ahead that lie
// inside the picture.

#include "pixels/OneBit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Share {
    int dx;
    int dy;
    int weight;
};

struct Rule {
    OneBitRule rule;
    const char* name;
    std::vector<Share> shares;
    int divisor;
};

const Rule kRules[] = {
    {OneBitRule::FloydSteinberg,
     "floyd-steinberg",
     {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}},
     16},
    {OneBitRule::Atkinson,
     "atkinson",
     {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}},
     8},
};

// The nearest whole number to sum / divisor, halves away from zero.
int RoundHalfAway(long sum, int divisor)
{
    const long magnitude = sum < 0 ? -sum : sum;
    const long rounded = (2 * magnitude + divisor) / (2 * divisor);
    return static_cast<int>(sum < 0 ? -rounded : rounded);
}

// Rows of (width + 7) / 8 bytes, a 1 bit black, the leftmost pixel in bit 7.
std::vector<std::uint8_t> Reference(const std::vector<std::uint8_t>& luma, int width, int height,
                                    const Rule& rule, int threshold)
{
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(height), 0);
    std::vector<long> received(luma.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            const int value = luma[at] + RoundHalfAway(received[at], rule.divisor);
            const bool black = value < threshold;
            if (black)
                out[static_cast<std::size_t>(y) * stride + x / 8] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
            const int error = value - (black ? 0 : 255);
            for (const Share& share : rule.shares) {
                const int tx = x + share.dx;
                const int ty = y + share.dy;
                if (tx >= 0 && tx < width && ty < height)
                    received[static_cast<std::size_t>(ty) * width + tx] += error * share.weight;
            }
        }
    return out;
}

// A grey picture held as palette indices, each index its own grey.
Picture GreyPicture(int width, int height, const std::vector<std::uint8_t>& levels)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.storedBits = 8;
    picture.fileBits = 8;
    picture.stride = static_cast<std::size_t>(width);
    picture.pixels = levels;
    for (std::uint32_t level = 0; level < 256; ++level)
        picture.palette.push_back(Rgba(level, level, level));
    return picture;
}

struct Scene {
    std::string name;
    int width;
    int height;
    std::function<std::uint8_t(int x, int y, std::mt19937& random)> level;
};

std::vector<Scene> Scenes()
{
    std::vector<Scene> scenes;
    auto noise = [](int, int, std::mt19937& random) {
        return static_cast<std::uint8_t>(random() & 0xFF);
    };
    auto ramp = [](int x, int y, std::mt19937&) {
        return static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
    };
    auto flat = [](std::uint8_t level) {
        return [level](int, int, std::mt19937&) { return level; };
    };
    // Widths around the bytes of a row and the rows in flight, heights around the rows
    // in flight, one pixel wide or high, and empty.
    for (int width : {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 129})
        for (int height : {0, 1, 2, 3, 4, 5, 7, 8, 9, 13})
            scenes.push_back({"noise " + std::to_string(width) + "x" + std::to_string(height),
                              width, height, noise});
    scenes.push_back({"ramp 300x41", 300, 41, ramp});
    for (std::uint8_t level : {0, 1, 127, 128, 254, 255})
        scenes.push_back({"flat " + std::to_string(level), 37, 11, flat(level)});
    // Long runs of dark and light, where the errors grow the most.
    scenes.push_back({"bands", 200, 23, [](int x, int, std::mt19937&) {
                          return static_cast<std::uint8_t>(x / 25 % 2 == 0 ? 3 : 252);
                      }});
    return scenes;
}

// Each scene through both rules at every threshold that matters: the ends, the middle
// and the values next to them.
TEST(ErrorDiffusion, GivesTheBitsOfThePlainRule)
{
    std::mt19937 random(2024);
    for (const Scene& scene : Scenes()) {
        std::vector<std::uint8_t> levels;
        for (int y = 0; y < scene.height; ++y)
            for (int x = 0; x < scene.width; ++x)
                levels.push_back(scene.level(x, y, random));
        const Picture picture = GreyPicture(scene.width, scene.height, levels);
        for (const Rule& rule : kRules)
            for (int threshold : {0, 1, 2, 64, 127, 128, 129, 200, 254, 255, 256}) {
                OneBitOptions options;
                options.rule = rule.rule;
                options.threshold = threshold;
                const Picture result = MakeOneBit(picture, options);
                EXPECT_EQ(result.pixels,
                          Reference(levels, scene.width, scene.height, rule, threshold))
                    << scene.name << ", " << rule.name << ", threshold " << threshold;
            }
    }
}

// Pixels that come in any order (an interlaced PNG's passes) are diffused once the
// picture is whole, to the same bits.
TEST(ErrorDiffusion, PixelsInAnyOrderGiveTheSameBits)
{
    std::mt19937 random(7);
    const int width = 45;
    const int height = 19;
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(width) * height);
    for (std::uint8_t& level : levels)
        level = static_cast<std::uint8_t>(random() & 0xFF);
    Picture form = GreyPicture(width, height, {});
    for (const Rule& rule : kRules) {
        OneBitOptions options;
        options.rule = rule.rule;
        OneBitSink sink(options);
        sink.Start(form, false);
        // Every other column first, then the rest, bottom row first.
        for (int first : {0, 1})
            for (int y = height - 1; y >= 0; --y) {
                std::vector<std::uint8_t> values;
                for (int x = first; x < width; x += 2)
                    values.push_back(levels[static_cast<std::size_t>(y) * width + x]);
                sink.Pixels(y, first, 2, static_cast<std::int32_t>(values.size()), values.data());
            }
        sink.Finish();
        EXPECT_EQ(sink.Take().pixels, Reference(levels, width, height, rule, 128)) << rule.name;
    }
}

// A picture large enough to be diffused on a thread of its own, while its rows still
// come in: the same bits, and a reader that fails halfway leaves nothing running.
TEST(ErrorDiffusion, LargePictureGivesTheSameBitsAndCanBeLeftHalfway)
{
    std::mt19937 random(11);
    const int width = 1031;
    const int height = 1029;
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(i / width % 256 ^ (random() & 0x3F));
    const Picture picture = GreyPicture(width, height, levels);
    for (const Rule& rule : kRules) {
        OneBitOptions options;
        options.rule = rule.rule;
        EXPECT_EQ(MakeOneBit(picture, options).pixels, Reference(levels, width, height, rule, 128))
            << rule.name;

        OneBitSink left(options);
        left.Start(GreyPicture(width, height, {}), true);
        for (int y = 0; y < height / 2; ++y)
            left.Row(y, levels.data() + static_cast<std::size_t>(y) * width);
    }
}

} // namespace
