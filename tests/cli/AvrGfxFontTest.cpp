// Draws a string in the gfx format on an ATmega328P in simavr, with a drawChar written
// from Adafruit GFX's documentation of its font structures (GFXfont, GFXglyph: width x
// height bits from bitmapOffset, left to right then top to bottom, the top-left pixel at
// the cursor plus xOffset and yOffset, the cursor then moved by xAdvance), into an
// SSD1306's display RAM; what it drew must be FreeType's own rendering of the string.
#include "tests/cli/CliSupport.h"
#include "tests/support/FreeTypeReference.h"
#include "tests/support/GfxFontDeclarations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;

const char* const kProgram = R"(#include "font.h"

static uint8_t gddram[8 * 128];

static void DrawPixel(int16_t x, int16_t y)
{
    if (x >= 0 && x < 128 && y >= 0 && y < 64)
        gddram[(y / 8) * 128 + x] |= (uint8_t)(1 << (y % 8));
}

static void DrawChar(int16_t x, int16_t y, const GFXglyph* glyph, const uint8_t* bitmap)
{
    uint16_t offset = pgm_read_word(&glyph->bitmapOffset);
    const uint8_t width = pgm_read_byte(&glyph->width);
    const uint8_t height = pgm_read_byte(&glyph->height);
    const int8_t xOffset = (int8_t)pgm_read_byte(&glyph->xOffset);
    const int8_t yOffset = (int8_t)pgm_read_byte(&glyph->yOffset);
    uint8_t bits = 0;
    uint8_t bit = 0;
    for (uint8_t row = 0; row < height; ++row)
        for (uint8_t column = 0; column < width; ++column) {
            if ((bit++ & 7) == 0)
                bits = pgm_read_byte(&bitmap[offset++]);
            if (bits & 0x80)
                DrawPixel((int16_t)(x + xOffset + column), (int16_t)(y + yOffset + row));
            bits = (uint8_t)(bits << 1);
        }
}

static void Write(int16_t x, int16_t y, const GFXfont* gfx, const char* text)
{
    const uint8_t* bitmap = (const uint8_t*)pgm_read_word(&gfx->bitmap);
    const GFXglyph* glyphs = (const GFXglyph*)pgm_read_word(&gfx->glyph);
    const uint16_t first = pgm_read_word(&gfx->first);
    const uint16_t last = pgm_read_word(&gfx->last);
    for (; *text != '\0'; ++text) {
        const uint8_t c = (uint8_t)*text;
        if (c < first || c > last)
            continue;
        const GFXglyph* glyph = &glyphs[c - first];
        if (pgm_read_byte(&glyph->width) > 0 && pgm_read_byte(&glyph->height) > 0)
            DrawChar(x, y, glyph, bitmap);
        x = (int16_t)(x + pgm_read_byte(&glyph->xAdvance));
    }
}

int main(void)
{
    OpenSerialPort();
    Write(CURSOR_X, CURSOR_Y, &TestFont, TEXT);
    printf("gddram 128 64 %u", (unsigned)sizeof gddram);
    for (unsigned i = 0; i < sizeof gddram; ++i)
        printf(i % 16 == 0 ? "\n%02X" : " %02X", gddram[i]);
    printf("\n");
    Stop();
    return 0;
}
)";

struct Case {
    std::string font;
    int size;
    std::string text;
    // The cursor: its row is the one just above the baseline.
    int x, y;
};

TEST(AvrGfxFont, DrawCharDrawsTheStringAsFreeTypeRendersIt)
{
    const Case cases[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, "Hello, AVR! {gfx}", 3, 20},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 24, "Tjg,;", 0, 40},
        {"/usr/share/fonts/X11/misc/6x13.pcf.gz", 0, "6x13 [PCF] g_j", 1, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + " " + c.text);
        const std::string folder = MakeTemporaryFolder();
        std::vector<std::string> arguments = {
            "--font",   c.font, "--font-format",   "gfx", "--name",
            "TestFont", "-o",   folder + "/font.h"};
        if (c.size > 0)
            arguments.insert(arguments.end(), {"--size", std::to_string(c.size)});
        const ProgramResult conversion = RunProgram(kConvert, arguments);
        ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
        WriteFile(folder + "/main.c", std::string(kAvrSerialPort) +
                                          "#include <avr/pgmspace.h>\n#include <stdint.h>\n" +
                                          kGfxFontDeclarations + kProgram);
        const ProgramResult build =
            RunProgram("avr-gcc", {"-mmcu=atmega328p", "-Os", "-Wall", "-Wextra", "-Werror",
                                   "-DCURSOR_X=" + std::to_string(c.x),
                                   "-DCURSOR_Y=" + std::to_string(c.y), "-DTEXT=\"" + c.text + "\"",
                                   "-o", folder + "/main.elf", folder + "/main.c"});
        ASSERT_EQ(build.exitStatus, 0) << build.err;
        const ProgramResult run = RunInSimavr(folder + "/main.elf");
        ASSERT_EQ(run.exitStatus, 0) << "simavr did not finish: " << run.err;

        const ReferenceFont font(c.font, c.size);
        const std::vector<std::string> rows =
            DrawString(font, std::u32string(c.text.begin(), c.text.end()), 128, 64, c.x, c.y + 1);
        EXPECT_EQ(SimavrUartText(run.err),
                  UartReport("gddram", 128, 64, PageBytes(rows)) + "END\n");
        std::filesystem::remove_all(folder);
    }
}

} // namespace
