// A font converted: FreeType's loading and rendering of every glyph, made one-bit and
// written as text, beside FreeType's own rendering of the same glyphs alone.
#include "output/FontSource.h"
#include "sources/font/Font.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <string>

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Debian's fonts-wqy-microhei, which scripts/install-deps installs.
const std::string kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

void Convert(benchmark::State& state, const std::string& file, int size, const char* chars,
             FontFormat format)
{
    if (!std::filesystem::exists(file)) {
        state.SkipWithError((file + " is not installed").c_str());
        return;
    }
    const CharacterSet characters = ParseCharacterSet(chars);
    FontOptions options;
    options.size = size;
    options.skipMissing = true;
    FontSourceOptions source;
    source.format = format;
    std::size_t glyphs = 0;
    for (auto _ : state) {
        const Font font = LoadFont(file, file, characters, options);
        std::size_t bytes = 0;
        WriteFontSource(font, file, source,
                        [&bytes](const std::string& line) { bytes += line.size(); });
        benchmark::DoNotOptimize(bytes);
        glyphs = font.glyphs.size();
    }
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(glyphs));
}

// FreeType alone: the face opened at the size and each glyph rendered monochrome.
void FreeTypeRender(benchmark::State& state, const std::string& file, int size, const char* chars)
{
    if (!std::filesystem::exists(file)) {
        state.SkipWithError((file + " is not installed").c_str());
        return;
    }
    const CharacterSet characters = ParseCharacterSet(chars);
    std::size_t glyphs = 0;
    for (auto _ : state) {
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        FT_Init_FreeType(&library);
        FT_New_Face(library, file.c_str(), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        glyphs = 0;
        for (const char32_t code : characters) {
            const FT_UInt index = FT_Get_Char_Index(face, code);
            if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) == 0 &&
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0)
                ++glyphs;
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(glyphs));
}

BENCHMARK_CAPTURE(Convert, ascii_12px_cells, kDejaVu, 12, "32-126", FontFormat::Cells)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, ascii_12px_gfx, kDejaVu, 12, "32-126", FontFormat::Gfx)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, ascii_12px_u8g2, kDejaVu, 12, "32-126", FontFormat::U8g2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FreeTypeRender, ascii_12px, kDejaVu, 12, "32-126")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, ascii_48px_cells, kDejaVu, 48, "32-126", FontFormat::Cells)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, ascii_48px_gfx, kDejaVu, 48, "32-126", FontFormat::Gfx)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, ascii_48px_u8g2, kDejaVu, 48, "32-126", FontFormat::U8g2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FreeTypeRender, ascii_48px, kDejaVu, 48, "32-126")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, cjk_16px_cells, kCjk, 16, "0x4E00-0x9FFF", FontFormat::Cells)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, cjk_16px_u8g2, kCjk, 16, "0x4E00-0x9FFF", FontFormat::U8g2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FreeTypeRender, cjk_16px, kCjk, 16, "0x4E00-0x9FFF")
    ->Unit(benchmark::kMillisecond);

} // namespace
