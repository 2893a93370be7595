/* Sends every icon from flash over the serial port (38400 baud at 16 MHz), as a display
 * driver would send them to the LCD: its name, width, height and size, then its bytes in
 * hex, 16 to a line, then "END". */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdio.h>

#include "icons.h"

static int Put(char c, FILE* stream)
{
    (void)stream;
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = c;
    return 0;
}

static FILE uart = FDEV_SETUP_STREAM(Put, NULL, _FDEV_SETUP_WRITE);

static void Send(const char* name, const unsigned char* icon, unsigned width, unsigned height,
                 unsigned size)
{
    printf("%s %u %u %u", name, width, height, size);
    for (unsigned i = 0; i < size; ++i)
        printf(i % 16 == 0 ? "\n%02X" : " %02X", pgm_read_byte(icon + i));
    printf("\n");
}

#define SEND(icon, constant) Send(#icon, icon, constant##_WIDTH, constant##_HEIGHT, sizeof icon)

int main(void)
{
    UBRR0 = 25;
    UCSR0B = _BV(TXEN0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    stdout = &uart;

    SEND(battery, BATTERY);
    SEND(bell, BELL);
    SEND(heart, HEART);
    printf("END\n");

    loop_until_bit_is_set(UCSR0A, TXC0);
    cli();
    set_sleep_mode(SLEEP_MODE_PWR_DOWN);
    sleep_enable();
    sleep_cpu();
    return 0;
}
