// Draws a UTF-8 string in the u8g2 format on an ATmega328P in simavr, with a drawGlyph
// written from u8g2's documentation of its font format (the header's bit widths and
// offsets, the records up to 0xFF searched from 'A' or 'a', the jump table before the
// records above it, each record's fields and run-length pairs, the glyph's top-left pixel
// at x + x offset, y - (height + y offset), the pen then moved by the advance), into an
// SSD1306's display RAM; what it drew must be FreeType's own rendering of the string with
// the baseline below row y - 1.
#include "tests/cli/CliSupport.h"
#include "tests/support/FreeTypeReference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;

const char* const kProgram = R"(#include <avr/pgmspace.h>
#include <stdint.h>

#define U8G2_FONT_SECTION(name) __attribute__((section(".progmem." name)))

#include "font.h"

static uint8_t gddram[8 * 128];

static void DrawPixel(int16_t x, int16_t y)
{
    if (x >= 0 && x < 128 && y >= 0 && y < 64)
        gddram[(y / 8) * 128 + x] |= (uint8_t)(1 << (y % 8));
}

static const uint8_t* bitByte;
static uint8_t bitAt;

static uint8_t Bits(uint8_t count)
{
    uint8_t value = 0;
    for (uint8_t i = 0; i < count; ++i) {
        if ((pgm_read_byte(bitByte) >> bitAt) & 1)
            value |= (uint8_t)(1u << i);
        if (++bitAt == 8) {
            bitAt = 0;
            ++bitByte;
        }
    }
    return value;
}

static int8_t SignedBits(uint8_t count)
{
    return (int8_t)(Bits(count) - (1 << (count - 1)));
}

static uint8_t Header(uint8_t at)
{
    return pgm_read_byte(TestFont + at);
}

static uint16_t Word(const uint8_t* at)
{
    return (uint16_t)((uint16_t)pgm_read_byte(at) << 8 | pgm_read_byte(at + 1));
}

static const uint8_t* FindGlyph(uint16_t code)
{
    const uint8_t* at = TestFont + 23;
    if (code < 0x100) {
        if (code >= 'a')
            at += Word(TestFont + 19);
        else if (code >= 'A')
            at += Word(TestFont + 17);
        for (; pgm_read_byte(at + 1) != 0; at += pgm_read_byte(at + 1))
            if (pgm_read_byte(at) == code)
                return at + 2;
        return 0;
    }
    const uint8_t* table = TestFont + 23 + Word(TestFont + 21);
    uint16_t last;
    at = table;
    do {
        at += Word(table);
        last = Word(table + 2);
        table += 4;
    } while (last < code);
    for (; Word(at) != 0; at += pgm_read_byte(at + 2))
        if (Word(at) == code)
            return at + 3;
    return 0;
}

static int16_t DrawGlyph(int16_t x, int16_t y, uint16_t code)
{
    const uint8_t* glyph = FindGlyph(code);
    if (glyph == 0)
        return 0;
    bitByte = glyph;
    bitAt = 0;
    const uint8_t width = Bits(Header(4));
    const uint8_t height = Bits(Header(5));
    const int8_t left = SignedBits(Header(6));
    const int8_t bottom = SignedBits(Header(7));
    const int8_t advance = SignedBits(Header(8));
    if (width == 0)
        return advance;
    const int16_t x0 = (int16_t)(x + left);
    const int16_t y0 = (int16_t)(y - (height + bottom));
    uint8_t column = 0, row = 0;
    while (row < height) {
        const uint8_t zeros = Bits(Header(2));
        const uint8_t ones = Bits(Header(3));
        do {
            for (uint8_t i = 0; i < zeros + ones; ++i) {
                if (i >= zeros)
                    DrawPixel((int16_t)(x0 + column), (int16_t)(y0 + row));
                if (++column == width) {
                    column = 0;
                    ++row;
                }
            }
        } while (Bits(1) != 0);
    }
    return advance;
}

static uint16_t NextCode(const char** text)
{
    const uint8_t first = (uint8_t)*(*text)++;
    if (first < 0x80)
        return first;
    uint8_t more = (first & 0xE0) == 0xC0 ? 1 : 2;
    uint16_t code = first & (more == 1 ? 0x1F : 0x0F);
    while (more-- > 0)
        code = (uint16_t)(code << 6 | ((uint8_t)*(*text)++ & 0x3F));
    return code;
}

static void DrawUtf8(int16_t x, int16_t y, const char* text)
{
    while (*text != '\0')
        x = (int16_t)(x + DrawGlyph(x, y, NextCode(&text)));
}

int main(void)
{
    OpenSerialPort();
    DrawUtf8(CURSOR_X, CURSOR_Y, TEXT);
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
    std::string chars;
    std::u32string text;
    // The pen on the baseline: the glyphs' lowest row above it is row y - 1.
    int x, y;
};

std::string Utf8(const std::u32string& text)
{
    std::string bytes;
    for (const char32_t code : text)
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            bytes += static_cast<char>(0xC0 | (code >> 6));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes += static_cast<char>(0xE0 | (code >> 12));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        }
    return bytes;
}

TEST(AvrU8g2Font, DrawUtf8DrawsTheStringAsFreeTypeRendersIt)
{
    const Case cases[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, "32-126", U"Hello, AVR! {u8g2}", 3,
         14},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 24, "32-126", U"Tjg,;(Q)", 0, 40},
        {"/usr/share/fonts/X11/misc/6x13.pcf.gz", 0, "32-126", U"6x13 [PCF] g_j", 1, 60},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 15,
         "32-126,0xB0,0xE9,0x3A9,0x416,0x20AC,0x2192", U"21\u00B0 \u00E9\u20AC\u03A9\u0416\u2192",
         2, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + " " + Utf8(c.text));
        const std::string folder = MakeTemporaryFolder();
        std::vector<std::string> arguments = {
            "--font", c.font,   "--chars",  c.chars, "--for",
            "u8g2",   "--name", "TestFont", "-o",    folder + "/font.h"};
        if (c.size > 0)
            arguments.insert(arguments.end(), {"--size", std::to_string(c.size)});
        const ProgramResult conversion = RunProgram(kConvert, arguments);
        ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
        WriteFile(folder + "/main.c", std::string(kAvrSerialPort) + kProgram);
        const ProgramResult build = RunProgram(
            "avr-gcc",
            {"-mmcu=atmega328p", "-Os", "-Wall", "-Wextra", "-Werror",
             "-DCURSOR_X=" + std::to_string(c.x), "-DCURSOR_Y=" + std::to_string(c.y),
             "-DTEXT=\"" + Utf8(c.text) + "\"", "-o", folder + "/main.elf", folder + "/main.c"});
        ASSERT_EQ(build.exitStatus, 0) << build.err;
        const ProgramResult run = RunInSimavr(folder + "/main.elf");
        ASSERT_EQ(run.exitStatus, 0) << "simavr did not finish: " << run.err;

        const ReferenceFont font(c.font, c.size);
        const std::vector<std::string> rows = DrawString(font, c.text, 128, 64, c.x, c.y);
        EXPECT_EQ(SimavrUartText(run.err),
                  UartReport("gddram", 128, 64, PageBytes(rows)) + "END\n");
        std::filesystem::remove_all(folder);
    }
}

} // namespace
