#include "output/AvrSource.h"

#include "tests/support/MemoryBitmap.h"
#include "tests/support/PackedBitmap.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr std::int32_t kSize = 4096;

PackedBitmap RandomPicture()
{
    const std::size_t stride = kSize / 8;
    std::vector<std::uint8_t> rows(stride * kSize);
    std::mt19937 random(42);
    for (std::uint8_t& byte : rows)
        byte = static_cast<std::uint8_t>(random());
    return PackedBitmap(kSize, kSize, stride, std::move(rows),
                        {PackedBitmap::kWhite, PackedBitmap::kBlack});
}

// Source text per second for a 4096 x 4096 one-bit picture (12.6 MB of text).
void Generate(benchmark::State& state, const PictureBitmap& bitmap,
              const SourceOptions& options = {})
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::size_t text = 0;
        GenerateSource(
            bitmap, "/tmp/picture.bmp", [&](const std::string& line) { text += line.size() + 1; },
            options);
        benchmark::DoNotOptimize(text);
        bytes += text;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The picture as packed rows, the way a one-bit picture file is held.
void GenerateSource4096(benchmark::State& state)
{
    Generate(state, RandomPicture());
}
BENCHMARK(GenerateSource4096)->Unit(benchmark::kMillisecond);

// The same picture read one pixel colour at a time, as a bitmap without packed rows is.
void GenerateSource4096PixelByPixel(benchmark::State& state)
{
    Generate(state, MemoryBitmap::CopyOf(RandomPicture()));
}
BENCHMARK(GenerateSource4096PixelByPixel)->Unit(benchmark::kMillisecond);

// The layouts that read the page bytes out of order hold all of them first.
void GenerateSource4096Chips64(benchmark::State& state)
{
    SourceOptions options;
    options.chipWidth = 64;
    Generate(state, RandomPicture(), options);
}
BENCHMARK(GenerateSource4096Chips64)->Unit(benchmark::kMillisecond);

void GenerateSource4096Columns(benchmark::State& state)
{
    SourceOptions options;
    options.layout = SourceLayout::Columns;
    Generate(state, RandomPicture(), options);
}
BENCHMARK(GenerateSource4096Columns)->Unit(benchmark::kMillisecond);

void GenerateSource4096Rows(benchmark::State& state)
{
    SourceOptions options;
    options.layout = SourceLayout::Rows;
    Generate(state, RandomPicture(), options);
}
BENCHMARK(GenerateSource4096Rows)->Unit(benchmark::kMillisecond);

} // namespace
