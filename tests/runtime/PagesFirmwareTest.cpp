// A firmware for an ATmega328P draws a picture at an odd y and a string through pages.h
// into simavr's own SSD1306, flushing the whole buffer and then the string's rectangle
// alone; the display's memory read back is the screen the model draws.
#include "tests/cli/CliSupport.h"
#include "tests/runtime/PageModel.h"
#include "tests/support/BdfWriter.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/SimulatedSsd1306.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using page_model::Mode;
using page_model::Screen;

const std::string kConvert = LCDPAGE_CONVERT;
constexpr int kWidth = 128;
constexpr int kHeight = 64;

// SPI on its own pins (MOSI PB3, SCK PB5), the display's chip select on PB2, data or
// command on PB1, reset on PB0, as the animation firmware has them.
const char* const kProgram = R"(#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <lcdpage/pages.h>
#include "logo.h"
#include "glyphs.h"

static uint8_t buffer[128 * 8];

static void Send(uint8_t byte)
{
    SPDR = byte;
    loop_until_bit_is_set(SPSR, SPIF);
}

static void SendPage(void* context, uint8_t page, uint8_t column, const uint8_t* bytes, uint16_t n)
{
    uint8_t commands[3];
    uint8_t i;
    (void)context;
    lcdpage_page_address(commands, page, column);
    PORTB &= ~_BV(PB1);
    for (i = 0; i < 3; ++i)
        Send(commands[i]);
    PORTB |= _BV(PB1);
    while (n-- > 0)
        Send(*bytes++);
}

int main(void)
{
    lcdpage_canvas canvas;
    lcdpage_font font = LCDPAGE_CELLS_RLE(glyphs, GLYPHS, LCDPAGE_PAGES);
    int16_t end;
    LCDPAGE_CODES(&font, glyphs);
    DDRB = _BV(PB0) | _BV(PB1) | _BV(PB2) | _BV(PB3) | _BV(PB5);
    PORTB = _BV(PB2);
    SPCR = _BV(SPE) | _BV(MSTR);
    SPSR = _BV(SPI2X);
    PORTB |= _BV(PB0);
    PORTB &= ~_BV(PB0);
    PORTB |= _BV(PB0);
    PORTB &= ~_BV(PB2);
    PORTB &= ~_BV(PB1);
    Send(0xAF);

    lcdpage_init(&canvas, buffer, 128, 64, 8);
    lcdpage_clear(&canvas);
    lcdpage_blit(&canvas, 9, 13, logo, LOGO_WIDTH, LOGO_HEIGHT, LCDPAGE_PAGES, LCDPAGE_SET);
    lcdpage_flush(&canvas, LCDPAGE_SSD1306_COLUMN, SendPage, 0);
    end = lcdpage_text(&canvas, &font, 21, 19, "AjB\xC3\xA9", LCDPAGE_INVERT);
    lcdpage_flush_rect(&canvas, 21, 19, (int16_t)(end - 21), GLYPHS_HEIGHT,
                       LCDPAGE_SSD1306_COLUMN, SendPage, 0);
    cli();
    set_sleep_mode(SLEEP_MODE_PWR_DOWN);
    sleep_enable();
    sleep_cpu();
    return 0;
}
)";

TEST(PagesFirmware, APictureAndAStringShowOnTheDisplayWhereTheModelDrawsThem)
{
    const std::string folder = MakeTemporaryFolder();
    const Screen logo = DrawRows(30, 24, [](std::int32_t x, std::int32_t y) {
        return y == 0 || y == 23 || x == 0 || x == 29 || (x + y) % 5 == 0;
    });
    OneBitBmp{logo}.Write(folder + "/logo.bmp");
    WriteFile(folder + "/test.bdf",
              BdfFont(9, page_model::kAscent, page_model::kDescent, page_model::kGlyphs));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--name", "logo", "-o", folder + "/logo.h",
                                   folder + "/logo.bmp"},
          std::vector<std::string>{"--font", folder + "/test.bdf", "--chars", "65,66,106,0xE9",
                                   "--compress", "rle", "--name", "glyphs", "-o",
                                   folder + "/glyphs.h"}}) {
        const ProgramResult conversion = RunProgram(kConvert, arguments);
        ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
    }
    WriteFile(folder + "/main.c", kProgram);
    const ProgramResult build =
        RunProgram("avr-gcc", {"-mmcu=atmega328p", "-DF_CPU=16000000UL", "-Os", "-std=c99", "-Wall",
                               "-Wextra", "-Werror", "-I", LCDPAGE_INCLUDE_DIR, "-o",
                               folder + "/main.elf", folder + "/main.c"});
    ASSERT_EQ(build.exitStatus, 0) << build.err;

    SimulatedSsd1306 simulation;
    ASSERT_EQ(simulation.Load(folder + "/main.elf", 16000000), "");
    EXPECT_EQ(simulation.Run(16000000), cpu_Done) << "the firmware did not finish";

    Screen expected = page_model::Blank(kWidth, kHeight);
    page_model::Draw(expected, logo, 9, 13, Mode::Set);
    expected = page_model::ModelText(expected, U"AjB\u00E9", 21, 19, false, 16, Mode::Invert);
    const Screen shown = simulation.Screen();
    for (std::size_t y = 0; y < expected.size(); ++y)
        EXPECT_EQ(shown[y], expected[y]) << "row " << y;

    std::filesystem::remove_all(folder);
}

} // namespace
