#include "output/AvrSource.h"
#include "platform/Graphics.h"
#include "sources/picture/LoadPicture.h"
#include "tests/support/BmpWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

// A one-bit picture of random pixels, written once per size to the temporary folder.
std::string RandomBmp(int side)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("lcdpage-bench-" + std::to_string(side) + ".bmp"))
                                 .string();
    if (!std::filesystem::exists(path)) {
        std::mt19937 random(42);
        OneBitBmp bmp;
        bmp.rows.assign(side, std::string(side, '.'));
        for (std::string& row : bmp.rows)
            for (char& pixel : row)
                pixel = (random() & 1) ? '#' : '.';
        bmp.Write(path);
    }
    return path;
}

double HeapMegabytes()
{
    return double(mallinfo2().uordblks) / (1 << 20);
}

// Loading a one-bit file: its rows are copied as they are, and the loaded picture
// holds 1 bit per pixel (held_MB: heap in use by it once loaded).
void LoadOneBit(benchmark::State& state)
{
    const std::string path = RandomBmp(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TBitmap bitmap;
        bitmap.LoadFromFile(path);
        benchmark::DoNotOptimize(bitmap.Width());
    }
    const double before = HeapMegabytes();
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["held_MB"] = HeapMegabytes() - before;
}
BENCHMARK(LoadOneBit)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

// Every pixel of a loaded 4096 x 4096 picture through the conversion's query.
void QueryEveryPixel(benchmark::State& state)
{
    TBitmap bitmap;
    bitmap.LoadFromFile(RandomBmp(4096));
    const BitmapPicture picture(bitmap);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                sum += picture.PixelColor(x, y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}
BENCHMARK(QueryEveryPixel)->Unit(benchmark::kMillisecond);

// Load image and Generate code without the window: load the file, then all of its
// source text.
void LoadAndGenerate(benchmark::State& state)
{
    const std::string path = RandomBmp(4096);
    for (auto _ : state) {
        TBitmap bitmap;
        bitmap.LoadFromFile(path);
        std::size_t text = 0;
        GenerateSource(BitmapPicture(bitmap), path,
                       [&](const std::string& line) { text += line.size() + 1; });
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(LoadAndGenerate)->Unit(benchmark::kMillisecond);

// A 16384 x 16384 picture of 32 bits (1 GiB, sparse) is known not to be one bit from
// its header: the converter refuses it without reading or decoding its pixels.
void HeaderOfADeepPicture(benchmark::State& state)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / "lcdpage-bench-deep.bmp").string();
    std::vector<std::uint8_t> header(54, 0);
    const std::uint32_t fields[][2] = {{10, 54}, {14, 40}, {18, 16384}, {22, 16384}};
    header[0] = 'B';
    header[1] = 'M';
    for (const auto& [at, value] : fields)
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    header[26] = 1;
    header[28] = 32;
    OneBitBmp::WriteBytes(path, header);
    std::filesystem::resize_file(path, 54 + (std::uintmax_t{1} << 30));
    const double before = HeapMegabytes();
    for (auto _ : state) {
        const PictureLoader loader(path);
        benchmark::DoNotOptimize(loader.Header().oneBit);
    }
    state.counters["held_MB"] = HeapMegabytes() - before;
    std::filesystem::remove(path);
}
BENCHMARK(HeaderOfADeepPicture)->Unit(benchmark::kMicrosecond);

} // namespace
