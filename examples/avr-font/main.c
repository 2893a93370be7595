/* Writes a string into the display RAM of a 128 x 64 SSD1306 (8 pages of 128 column bytes,
 * the top row in bit 0) by copying each character's cell, page by page, as a driver sends
 * them to the controller; then sends that RAM over the serial port (38400 baud at 16 MHz):
 * "gddram 128 64 1024", the bytes in hex, 16 to a line, then "END". */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>
#include <stdio.h>

#include "font.h"

#define DISPLAY_WIDTH 128
#define DISPLAY_PAGES 8

static const char text[] = "Hello, AVR!";

static uint8_t gddram[DISPLAY_PAGES * DISPLAY_WIDTH];

static int Put(char c, FILE* stream)
{
    (void)stream;
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = c;
    return 0;
}

static FILE uart = FDEV_SETUP_STREAM(Put, NULL, _FDEV_SETUP_WRITE);

/* The index of a character in the font's tables, or -1: the codes are sorted. */
static int16_t FindCharacter(uint16_t code)
{
    int16_t low = 0;
    int16_t high = (int16_t)(sizeof font_widths) - 1;
    while (low <= high) {
        const int16_t middle = (int16_t)((low + high) / 2);
        const uint16_t found = pgm_read_word(&font_codes[middle]);
        if (found == code)
            return middle;
        if (found < code)
            low = (int16_t)(middle + 1);
        else
            high = (int16_t)(middle - 1);
    }
    return -1;
}

/* Copies the cell of c to column x of the pages from page on; returns its width. */
static uint8_t DrawCharacter(uint8_t x, uint8_t page, char c)
{
    const int16_t index = FindCharacter((uint8_t)c);
    if (index < 0)
        return 0;
    const uint8_t width = pgm_read_byte(&font_widths[index]);
    const uint16_t offset = pgm_read_word(&font_offsets[index]);
    for (uint8_t band = 0; band < FONT_HEIGHT / 8 && page + band < DISPLAY_PAGES; ++band)
        for (uint8_t column = 0; column < width && x + column < DISPLAY_WIDTH; ++column)
            gddram[(page + band) * DISPLAY_WIDTH + x + column] =
                pgm_read_byte(&font[offset + band * width + column]);
    return width;
}

int main(void)
{
    UBRR0 = 25;
    UCSR0B = _BV(TXEN0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    stdout = &uart;

    uint8_t x = 0;
    for (const char* c = text; *c != '\0'; ++c)
        x = (uint8_t)(x + DrawCharacter(x, 0, *c));

    printf("gddram %u %u %u", DISPLAY_WIDTH, DISPLAY_PAGES * 8, (unsigned)sizeof gddram);
    for (unsigned i = 0; i < sizeof gddram; ++i)
        printf(i % 16 == 0 ? "\n%02X" : " %02X", gddram[i]);
    printf("\nEND\n");

    loop_until_bit_is_set(UCSR0A, TXC0);
    cli();
    set_sleep_mode(SLEEP_MODE_PWR_DOWN);
    sleep_enable();
    sleep_cpu();
    return 0;
}
