/* Unpacks the arrays that lcdpage-convert --compress rle writes.
 *
 * The code is a control byte n, then for n < 128 the next n + 1 bytes as they are, for
 * n >= 128 the next byte repeated n - 126 times. On the AVR the code is read from program
 * memory (pgm_read_byte), elsewhere from ordinary memory.
 *
 * Both ways take the code's length in bytes (sizeof NAME; for a frame or a font's cell
 * NAME_offsets[i + 1] - NAME_offsets[i]), unpacking into RAM the output's size too
 * (NAME_SIZE; for a frame NAME_SIZE / NAME_FRAMES). They read no byte outside the code and
 * write none outside the output, and give LCDPAGE_RLE_CORRUPT unless the code is exactly
 * the code of that many bytes: cut short, unpacking past the output's end, or with bytes
 * left over.
 *
 *   Into RAM:     uint8_t frame[NAME_SIZE];
 *                 if (lcdpage_rle_unpack(NAME, sizeof NAME, frame, NAME_SIZE))
 *                     corrupt();
 *   A byte at a time, straight to the display:
 *                 lcdpage_rle_reader reader;
 *                 lcdpage_rle_begin(&reader, NAME, sizeof NAME);
 *                 for (i = 0; i < NAME_SIZE; ++i)
 *                     send(lcdpage_rle_next(&reader));
 *                 if (lcdpage_rle_end(&reader))
 *                     corrupt();
 */
#ifndef LCDPAGE_RLE_H
#define LCDPAGE_RLE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __AVR__
#include <avr/pgmspace.h>
#define LCDPAGE_RLE_READ(address) pgm_read_byte(address)
#define LCDPAGE_RLE_COPY(out, address, count) memcpy_P(out, address, count)
#else
#define LCDPAGE_RLE_READ(address) (*(address))
#define LCDPAGE_RLE_COPY(out, address, count) memcpy(out, address, count)
#endif

#define LCDPAGE_RLE_OK 0
#define LCDPAGE_RLE_CORRUPT 1

typedef struct {
    const uint8_t* code;
    /* The code's bytes not yet read. */
    size_t code_left;
    /* Bytes left in the current run or literal, and for a run its byte. */
    uint8_t left;
    uint8_t repeat;
    uint8_t value;
    uint8_t corrupt;
} lcdpage_rle_reader;

static inline void lcdpage_rle_begin(lcdpage_rle_reader* reader, const void* code, size_t code_size)
{
    reader->code = (const uint8_t*)code;
    reader->code_left = code_size;
    reader->left = 0;
    reader->repeat = 0;
    reader->value = 0;
    reader->corrupt = 0;
}

/* The next unpacked byte; 0 once the code has shown itself corrupt. */
static inline uint8_t lcdpage_rle_next(lcdpage_rle_reader* reader)
{
    if (reader->left == 0) {
        uint8_t control;
        size_t taken;
        if (reader->corrupt || reader->code_left == 0) {
            reader->corrupt = 1;
            return 0;
        }
        control = LCDPAGE_RLE_READ(reader->code);
        ++reader->code;
        --reader->code_left;
        reader->repeat = control >= 128;
        reader->left = (uint8_t)(reader->repeat ? control - 126 : control + 1);
        taken = reader->repeat ? 1 : reader->left;
        if (taken > reader->code_left) {
            reader->left = 0;
            reader->corrupt = 1;
            return 0;
        }
        reader->code_left -= taken;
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

/* After as many calls of lcdpage_rle_next as the code unpacks to: LCDPAGE_RLE_OK when
 * they took the whole code and nothing past it. */
static inline int lcdpage_rle_end(const lcdpage_rle_reader* reader)
{
    return reader->corrupt || reader->left != 0 || reader->code_left != 0 ? LCDPAGE_RLE_CORRUPT
                                                                          : LCDPAGE_RLE_OK;
}

/* Unpacks code_size bytes of code into the out_size bytes of out. When the code is
 * corrupt, out holds what came before the fault. */
static inline int lcdpage_rle_unpack(const void* code, size_t code_size, uint8_t* out,
                                     size_t out_size)
{
    const uint8_t* in = (const uint8_t*)code;
    while (code_size > 0) {
        const uint8_t control = LCDPAGE_RLE_READ(in);
        const uint8_t count = (uint8_t)(control >= 128 ? control - 126 : control + 1);
        const size_t taken = control >= 128 ? 1 : count;
        ++in;
        --code_size;
        if (taken > code_size || count > out_size)
            return LCDPAGE_RLE_CORRUPT;
        if (control >= 128)
            memset(out, LCDPAGE_RLE_READ(in), count);
        else
            LCDPAGE_RLE_COPY(out, in, count);
        in += taken;
        code_size -= taken;
        out += count;
        out_size -= count;
    }
    return out_size == 0 ? LCDPAGE_RLE_OK : LCDPAGE_RLE_CORRUPT;
}

#endif
