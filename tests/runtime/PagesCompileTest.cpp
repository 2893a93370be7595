// pages.h with the converter's text of every kind it draws, each through the header's own
// macros, is a translation unit of C99 and of C++ for the host and for the AVR, with every
// warning an error.
#include "tests/cli/CliSupport.h"
#include "tests/support/BdfWriter.h"
#include "tests/support/BmpWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;

const char* const kUse = R"(#include <lcdpage/pages.h>
#include "pic.h"
#include "packed.h"
#include "walk.h"
#include "walk_rle.h"
#include "cells.h"
#include "cells_rle.h"
#include "gfx.h"

static uint8_t buffer[128 * 8];

int draw(void);
int draw(void)
{
    static const lcdpage_frames walk_table = LCDPAGE_FRAMES(walk, WALK, LCDPAGE_PAGES);
    static const lcdpage_frames walk_rle_table =
        LCDPAGE_FRAMES_RLE(walk_rle, WALK_RLE, LCDPAGE_PAGES);
    lcdpage_font cells_font = LCDPAGE_CELLS(cells, CELLS, LCDPAGE_PAGES);
    lcdpage_font cells_rle_font = LCDPAGE_CELLS_RLE(cells_rle, CELLS_RLE, LCDPAGE_ROWS);
    const lcdpage_font gfx_font = LCDPAGE_GFX(&gfx);
    lcdpage_canvas canvas;
    int status;
    LCDPAGE_CODES(&cells_font, cells);
    lcdpage_init(&canvas, buffer, 128, 64, 8);
    lcdpage_clear(&canvas);
    lcdpage_blit(&canvas, 3, 5, pic, PIC_WIDTH, PIC_HEIGHT, LCDPAGE_PAGES, LCDPAGE_SET);
    status = lcdpage_blit_rle(&canvas, -2, 9, packed, sizeof packed, PACKED_WIDTH, PACKED_HEIGHT,
                              LCDPAGE_PAGES, LCDPAGE_INVERT);
    status |= lcdpage_frame(&canvas, 0, 0, &walk_table, 1, LCDPAGE_TRANSPARENT);
    status |= lcdpage_frame(&canvas, 0, 0, &walk_rle_table, 1, LCDPAGE_CLEAR);
    lcdpage_text(&canvas, &cells_font, 0, 40, "AB", LCDPAGE_SET);
    lcdpage_text(&canvas, &cells_rle_font, 0, 50, "AB", LCDPAGE_SET);
    lcdpage_text(&canvas, &gfx_font, 60, 60, "AB", LCDPAGE_SET);
    return status + lcdpage_text_width(&gfx_font, "A") + lcdpage_get(&canvas, 3, 5);
}
)";

struct Target {
    const char* name;
    std::string compiler;
    std::vector<std::string> flags;
    // The declarations the converter writes for it.
    std::string style;
};

const std::vector<Target> kTargets = {
    {"C99 on the host", "cc", {"-x", "c", "-std=c99"}, "const"},
    {"C++ on the host", "c++", {"-x", "c++", "-std=c++11"}, "const"},
    {"C99 on the AVR", "avr-gcc", {"-mmcu=atmega328p", "-Os", "-x", "c", "-std=c99"}, "progmem"},
    {"C++ on the AVR", "avr-g++", {"-mmcu=atmega328p", "-Os", "-x", "c++"}, "progmem"},
};

TEST(PagesCompile, TheHeaderAndEachKindOfTextCompileForEachTarget)
{
    const std::string dir = MakeTemporaryFolder();
    OneBitBmp{DrawRows(20, 16, [](std::int32_t x, std::int32_t y) {
        return y < 3 || x == y;
    })}.Write(dir + "/pic.bmp");
    WriteFile(dir + "/font.bdf", BdfFont(8, 6, 2,
                                         {{U'A', 5, 0, 0, {".#.", "#.#", "###", "#.#"}},
                                          {U'B', 4, 0, 0, {"##.", "###", "#.#", "##."}},
                                          {U'z', 4, 0, 0, {"###", ".#.", "###"}}}));
    for (const Target& target : kTargets) {
        SCOPED_TRACE(target.name);
        const std::string folder = dir + "/" + target.compiler;
        std::filesystem::create_directory(folder);
        const std::string font = dir + "/font.bdf";
        const std::string picture = dir + "/pic.bmp";
        const std::string style = target.style;
        const std::vector<std::pair<std::string, std::vector<std::string>>> conversions = {
            {"pic", {"--style", style, picture}},
            {"packed", {"--style", style, "--compress", "rle", picture}},
            {"walk", {"--style", style, "--tile", "10x8", picture}},
            {"walk_rle", {"--style", style, "--tile", "10x8", "--compress", "rle", picture}},
            {"cells", {"--style", style, "--font", font, "--chars", "65,66,122"}},
            {"cells_rle",
             {"--style", style, "--font", font, "--chars", "65-66", "--layout", "rows",
              "--compress", "rle"}},
            {"gfx", {"--font", font, "--chars", "65-66", "--font-format", "gfx"}},
        };
        for (auto [name, arguments] : conversions) {
            arguments.insert(arguments.end(), {"--name", name, "-o", folder + "/" + name + ".h"});
            const ProgramResult conversion = RunProgram(kConvert, arguments);
            ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
        }
        WriteFile(folder + "/use.c", kUse);
        std::vector<std::string> arguments = target.flags;
        arguments.insert(arguments.end(),
                         {"-pedantic", "-Wall", "-Wextra", "-Werror", "-I", LCDPAGE_INCLUDE_DIR,
                          "-I", folder, "-c", folder + "/use.c", "-o", folder + "/use.o"});
        const ProgramResult build = RunProgram(target.compiler, arguments);
        EXPECT_EQ(build.exitStatus, 0) << build.err;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
