/* Unpacks the arrays that lcdpage-convert --compress rle writes.
 *
 * The code is a control byte n, then for n < 128 the next n + 1 bytes as they are, for
 * n >= 128 the next byte repeated n - 126 times. NAME_SIZE gives the bytes it unpacks to.
 * On the AVR the code is read from program memory (pgm_read_byte), elsewhere from
 * ordinary memory.
 *
 *   Into RAM:     uint8_t frame[NAME_SIZE];
 *                 lcdpage_rle_unpack(NAME, frame, NAME_SIZE);
 *   A byte at a time, straight to the display:
 *                 lcdpage_rle_reader reader;
 *                 lcdpage_rle_begin(&reader, NAME);
 *                 for (i = 0; i < NAME_SIZE; ++i)
 *                     send(lcdpage_rle_next(&reader));
 */
#ifndef LCDPAGE_RLE_H
#define LCDPAGE_RLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __AVR__
#include <avr/pgmspace.h>
#define LCDPAGE_RLE_READ(address) pgm_read_byte(address)
#else
#define LCDPAGE_RLE_READ(address) (*(address))
#endif

typedef struct {
    const uint8_t* code;
    /* Bytes left in the current run or literal, and for a run its byte. */
    uint8_t left;
    uint8_t repeat;
    uint8_t value;
} lcdpage_rle_reader;

static inline void lcdpage_rle_begin(lcdpage_rle_reader* reader, const void* code)
{
    reader->code = (const uint8_t*)code;
    reader->left = 0;
    reader->repeat = 0;
    reader->value = 0;
}

/* The next unpacked byte; call it no more than NAME_SIZE times. */
static inline uint8_t lcdpage_rle_next(lcdpage_rle_reader* reader)
{
    if (reader->left == 0) {
        const uint8_t control = LCDPAGE_RLE_READ(reader->code);
        ++reader->code;
        reader->repeat = control >= 128;
        reader->left = (uint8_t)(reader->repeat ? control - 126 : control + 1);
        if (reader->repeat) {
            reader->value = LCDPAGE_RLE_READ(reader->code);
            ++reader->code;
        }
    }
    --reader->left;
    if (reader->repeat)
        return reader->value;
    {
        const uint8_t byte = LCDPAGE_RLE_READ(reader->code);
        ++reader->code;
        return byte;
    }
}

/* Unpacks size bytes of code into out. */
static inline void lcdpage_rle_unpack(const void* code, uint8_t* out, size_t size)
{
    lcdpage_rle_reader reader;
    lcdpage_rle_begin(&reader, code);
    while (size-- > 0)
        *out++ = lcdpage_rle_next(&reader);
}

#endif
