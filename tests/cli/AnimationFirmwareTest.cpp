// Plays a three-frame GIF animation, converted with --frames, on an SSD1306 that simavr
// simulates beside an ATmega328P, and compares the display's memory at each frame, pixel
// for pixel, with the frames this test composes itself, and the time between frames with
// the GIF's delays.
#include "tests/cli/CliSupport.h"
#include "tests/support/GifWriter.h"
#include "tests/support/SimulatedSsd1306.h"

extern "C" {
#include <avr_ioport.h>
}

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
constexpr int kWidth = 128;
constexpr int kHeight = 64;
constexpr std::uint64_t kFrequency = 16000000;

// SPI on its own pins (MOSI PB3, SCK PB5), the display's chip select on PB2, data or
// command on PB1, reset on PB0; PD7 rises once a frame is in the display, PD6 once its
// delay is over.
const char* const kProgram = R"(#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>
#include <util/delay.h>
#include "anim.h"

static void Send(uint8_t byte)
{
    SPDR = byte;
    loop_until_bit_is_set(SPSR, SPIF);
}

static void Command(uint8_t byte)
{
    PORTB &= ~_BV(PB1);
    Send(byte);
}

int main(void)
{
    DDRB = _BV(PB0) | _BV(PB1) | _BV(PB2) | _BV(PB3) | _BV(PB5);
    DDRD = _BV(PD6) | _BV(PD7);
    PORTB = _BV(PB2);
    SPCR = _BV(SPE) | _BV(MSTR);
    SPSR = _BV(SPI2X);
    PORTB |= _BV(PB0);
    PORTB &= ~_BV(PB0);
    PORTB |= _BV(PB0);
    PORTB &= ~_BV(PB2);
    Command(0xAE);
    Command(0xAF);
    for (uint8_t k = 0; k < ANIM_FRAMES; ++k) {
        for (uint8_t page = 0; page < ANIM_HEIGHT / 8; ++page) {
            Command(0xB0 | page);
            Command(0x00);
            Command(0x10);
            PORTB |= _BV(PB1);
            for (uint16_t x = 0; x < ANIM_WIDTH; ++x)
                Send(pgm_read_byte(&anim[k][page * ANIM_WIDTH + x]));
        }
        PORTD |= _BV(PD7);
        PORTD &= ~_BV(PD7);
        for (uint16_t ms = pgm_read_word(&anim_delays[k]); ms > 0; --ms)
            _delay_ms(1);
        PORTD |= _BV(PD6);
        PORTD &= ~_BV(PD6);
    }
    cli();
    set_sleep_mode(SLEEP_MODE_PWR_DOWN);
    sleep_enable();
    sleep_cpu();
    return 0;
}
)";

using Screen = std::vector<std::string>;

bool Scatter(int x, int y)
{
    return (x * 7 + y * 13 + (x * y) % 11) % 5 < 2;
}

// Frame 1 fills the screen; frame 2 draws black dots over part of it, its white
// transparent, and is restored to the previous screen; frame 3 a checkerboard of its own.
struct Animation {
    gif_writer::Gif gif;
    std::vector<Screen> shown;
    std::vector<int> delaysMs;
};

gif_writer::Frame Rectangle(int left, int top, int width, int height, bool (*black)(int, int))
{
    gif_writer::Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.pixels.push_back(black(x, y) ? 1 : 0);
    return frame;
}

void Draw(Screen& screen, const gif_writer::Frame& frame)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const int index = frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
            if (index != frame.transparent)
                screen[static_cast<std::size_t>(frame.top + y)]
                      [static_cast<std::size_t>(frame.left + x)] = index == 1 ? '#' : '.';
        }
}

Animation MakeAnimation()
{
    Animation animation;
    gif_writer::Frame first = Rectangle(0, 0, kWidth, kHeight, Scatter);
    first.delay = 10;
    gif_writer::Frame dots =
        Rectangle(16, 8, 64, 32, [](int x, int y) { return (x + y) % 3 == 0; });
    dots.transparent = 0;
    dots.disposal = DISPOSE_PREVIOUS;
    dots.delay = 20;
    gif_writer::Frame checks =
        Rectangle(40, 24, 48, 40, [](int x, int y) { return (x / 4 + y / 4) % 2 == 0; });
    checks.delay = 30;
    animation.gif = {kWidth, kHeight, {{255, 255, 255}, {0, 0, 0}}, 0, {first, dots, checks}};
    animation.delaysMs = {100, 200, 300};

    Screen screen(kHeight, std::string(kWidth, '.'));
    Draw(screen, first);
    animation.shown.push_back(screen);
    const Screen before = screen;
    Draw(screen, dots);
    animation.shown.push_back(screen);
    screen = before;
    Draw(screen, checks);
    animation.shown.push_back(screen);
    return animation;
}

struct Shown {
    const SimulatedSsd1306* simulation = nullptr;
    std::vector<Screen> screens;
    std::vector<std::uint64_t> shownAt;
    std::vector<std::uint64_t> waitedAt;
};

void FrameMarker(avr_irq_t*, std::uint32_t value, void* param)
{
    auto& shown = *static_cast<Shown*>(param);
    if (value == 0)
        return;
    shown.screens.push_back(shown.simulation->Screen());
    shown.shownAt.push_back(shown.simulation->Avr()->cycle);
}

void DelayMarker(avr_irq_t*, std::uint32_t value, void* param)
{
    auto& shown = *static_cast<Shown*>(param);
    if (value != 0)
        shown.waitedAt.push_back(shown.simulation->Avr()->cycle);
}

TEST(AnimationFirmware, EachFrameShowsOnTheDisplayAsComposed)
{
    const Animation animation = MakeAnimation();
    const std::string folder = MakeTemporaryFolder();
    const gif_writer::Bytes gif = gif_writer::Encode(animation.gif);
    WriteFile(folder + "/anim.gif", std::string(gif.begin(), gif.end()));
    const ProgramResult conversion =
        RunProgram(kConvert, {"--frames", "--display", "ssd1306", "--style", "progmem", "--name",
                              "anim", "-o", folder + "/anim.h", folder + "/anim.gif"});
    ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
    WriteFile(folder + "/main.c", kProgram);
    const ProgramResult build =
        RunProgram("avr-gcc", {"-mmcu=atmega328p", "-DF_CPU=16000000UL", "-Os", "-Wall", "-Wextra",
                               "-Werror", "-o", folder + "/main.elf", folder + "/main.c"});
    ASSERT_EQ(build.exitStatus, 0) << build.err;

    // Declared first, so that the markers' record outlives the simulation.
    Shown shown;
    SimulatedSsd1306 simulation;
    ASSERT_EQ(simulation.Load(folder + "/main.elf", kFrequency), "");
    shown.simulation = &simulation;
    avr_t* avr = simulation.Avr();
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('D'), 7), FrameMarker,
                            &shown);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('D'), 6), DelayMarker,
                            &shown);

    // Well beyond the 600 ms of delays.
    const int state = simulation.Run(2 * kFrequency);
    EXPECT_EQ(state, cpu_Done) << "the firmware did not finish";

    ASSERT_EQ(shown.screens.size(), animation.shown.size());
    for (std::size_t k = 0; k < shown.screens.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        for (int y = 0; y < kHeight; ++y)
            EXPECT_EQ(shown.screens[k][static_cast<std::size_t>(y)],
                      animation.shown[k][static_cast<std::size_t>(y)])
                << "row " << y;
    }
    // Each frame stays for its delay, read from the table of delays: 1 ms a loop of
    // _delay_ms(1), with a few cycles of the loop's own.
    ASSERT_EQ(shown.waitedAt.size(), animation.delaysMs.size());
    for (std::size_t k = 0; k < shown.waitedAt.size(); ++k) {
        const std::uint64_t wait = shown.waitedAt[k] - shown.shownAt[k];
        const std::uint64_t delay = std::uint64_t(animation.delaysMs[k]) * kFrequency / 1000;
        EXPECT_GE(wait, delay) << "frame " << k + 1;
        EXPECT_LT(wait, delay + delay / 100) << "frame " << k + 1;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
