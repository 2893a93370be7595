#include "pixels/OneBit.h"

#include <benchmark/benchmark.h>

#include <random>
#include <utility>

namespace {

constexpr std::int32_t kSize = 4096;

Picture RandomPicture(int storedBits)
{
    Picture picture;
    picture.width = kSize;
    picture.height = kSize;
    picture.storedBits = storedBits;
    picture.fileBits = storedBits;
    picture.stride = static_cast<std::size_t>(kSize) * static_cast<std::size_t>(storedBits) / 8;
    picture.pixels.resize(picture.stride * kSize);
    std::mt19937 random(42);
    for (std::uint8_t& byte : picture.pixels)
        byte = static_cast<std::uint8_t>(random());
    if (storedBits == 1)
        picture.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
    if (storedBits == 8)
        for (std::uint32_t i = 0; i < 256; ++i)
            picture.palette.push_back(Rgba(i, 255 - i, i / 2));
    return picture;
}

// A 4096 x 4096 picture made one-bit: pixels per second.
void MakeOneBit4096(benchmark::State& state, int storedBits, OneBitRule rule)
{
    const Picture picture = RandomPicture(storedBits);
    OneBitOptions options;
    options.rule = rule;
    for (auto _ : state) {
        // The converter hands its decoded picture over; the copy is not part of the work.
        state.PauseTiming();
        Picture copy = picture;
        state.ResumeTiming();
        Picture result = MakeOneBit(std::move(copy), options);
        benchmark::DoNotOptimize(result.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

BENCHMARK_CAPTURE(MakeOneBit4096, one_bit_as_stored, 1, OneBitRule::AsStored)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeOneBit4096, one_bit_threshold, 1, OneBitRule::Threshold)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeOneBit4096, palette_threshold, 8, OneBitRule::Threshold)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeOneBit4096, palette_floyd_steinberg, 8, OneBitRule::FloydSteinberg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeOneBit4096, palette_atkinson, 8, OneBitRule::Atkinson)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeOneBit4096, rgba_threshold, 32, OneBitRule::Threshold)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeOneBit4096, rgba_ordered, 32, OneBitRule::Ordered)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeOneBit4096, rgba_floyd_steinberg, 32, OneBitRule::FloydSteinberg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeOneBit4096, rgba_atkinson, 32, OneBitRule::Atkinson)
    ->Unit(benchmark::kMillisecond);

} // namespace
