#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// How each channel's 8-bit value becomes a level.
enum class LevelRule {
    // The nearest level: (v * M + 127) / 255.
    Nearest,
    // The one-bit step's error diffusions, per channel, against the levels.
    FloydSteinberg,
    Atkinson,
    // The 8 x 8 Bayer matrix's offset added before the nearest level is taken.
    Ordered,
};

struct LevelsOptions {
    // The largest level M of each channel: one, the luma, for a grey format; three, red,
    // green and blue, for a colour one. Each 1 to 255.
    std::vector<int> maxima;
    LevelRule rule = LevelRule::Nearest;
    // The colour a translucent pixel is laid over, RGBA as Rgba makes it (alpha ignored).
    std::uint32_t background = Rgba(255, 255, 255);
    // Every level flipped after the rest: v' = M - v.
    bool invert = false;
    // Keeps a mask: 1 where the stored alpha is 128 or more.
    bool mask = false;
};

// A picture as levels: channels bytes a pixel, in the order of LevelsOptions::maxima,
// rows top first with no padding.
struct LevelPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<int> maxima;
    std::vector<std::uint8_t> levels;
    // A byte a pixel, 0 or 1; empty without a mask.
    std::vector<std::uint8_t> mask;

    std::size_t Channels() const { return maxima.size(); }
    bool operator==(const LevelPicture&) const = default;
};

// The 8-bit value a level stands for: (level * 255 + M / 2) / M.
constexpr int ExpandLevel(int level, int maximum)
{
    return (level * 255 + maximum / 2) / maximum;
}

// What --dither ordered adds to a channel of largest level M at Bayer value B (0 to 63):
// (63 - 2 B) * 255 / (128 M), rounded to the nearest integer, halves away from zero, so
// one level's step centred on 0; with M = 1 it is the one-bit step's 126 - 4 B.
int OrderedOffset(int bayer, int maximum);

// The 8 x 8 Bayer matrix of the one-bit step, M[y % 8][x % 8].
int BayerValue(std::int32_t x, std::int32_t y);

// Turns the pixels a reader decodes into levels as they come. Until Finish the result
// holds each pixel's 8-bit values laid over the background, which Finish turns into
// levels in place, so that nothing but the result and a few rows of errors is held
// however the pixels arrive.
class LevelsSink final : public PictureSink {
public:
    explicit LevelsSink(const LevelsOptions& options);
    LevelsSink(const LevelsSink&) = delete;
    LevelsSink& operator=(const LevelsSink&) = delete;
    ~LevelsSink() override;

    void Accept(const Picture& form) const override;
    std::uint64_t BytesNeeded(const Picture& form, bool rowsInOrder) const override;
    void Start(const Picture& form, bool rowsInOrder) override;
    void Row(std::int32_t y, const std::uint8_t* row) override;
    void Pixels(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                const std::uint8_t* values) override;
    void Finish() override;

    // Once Finish has run.
    LevelPicture Take() { return std::move(result_); }

private:
    void Put(std::int32_t x, std::int32_t y, std::uint32_t rgba);

    LevelsOptions options_;
    Picture form_;
    LevelPicture result_;
};

// The picture as levels. Throws Exception for a metafile.
LevelPicture MakeLevels(const Picture& picture, const LevelsOptions& options);

// The levels as the display shows them, each expanded back to 8 bits, at the picture's
// size: a grey picture of 8 stored bits for one channel, opaque RGBA for three.
Picture LevelPreview(const LevelPicture& levels);

// Pictures of one size side by side, eight on a line, then the next line below, as a
// table's preview shows them; one picture as it is. The rest of the last line is level 0.
LevelPicture LevelSheet(std::span<const LevelPicture> pictures);
