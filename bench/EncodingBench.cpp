#include "encoding/AvrSource.h"

#include "tests/support/MemoryBitmap.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

MemoryBitmap RandomPicture(std::int32_t width, std::int32_t height)
{
    MemoryBitmap bitmap(width, height);
    std::mt19937 random(42);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            if (random() & 1)
                bitmap.Set(x, y, MemoryBitmap::kBlack);
    return bitmap;
}

// Source text per second for a 4096 x 4096 one-bit picture (12.6 MB of text).
void GenerateSource4096(benchmark::State& state)
{
    const MemoryBitmap bitmap = RandomPicture(4096, 4096);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::size_t text = 0;
        GenerateSource(bitmap, "/tmp/picture.bmp",
                       [&](const std::string& line) { text += line.size() + 1; });
        benchmark::DoNotOptimize(text);
        bytes += text;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(GenerateSource4096)->Unit(benchmark::kMillisecond);

} // namespace
