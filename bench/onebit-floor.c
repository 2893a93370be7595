/* The least that writing a picture one-bit as C source in the page layout must do: read
 * a one-bit BMP file's rows, or inflate a grey PNG file's rows (8 or 1 bits, not
 * interlaced) and undo their filters; make each pixel one bit (as stored, by a threshold
 * at 128 or by Floyd-Steinberg's diffusion); turn each band of 8 rows into page bytes and
 * write them as hexadecimal numbers, a band a line, as the converter does. Single-
 * threaded, no checks beyond not overrunning; the image data is inflated a row at a time,
 * by ISA-L
 * when built with -DFLOOR_ISAL (as the converter is where it has ISA-L), else by zlib:
 * what bench/onebit-vs-peers.sh and bench/convert-vs-peers.sh time the converter against.
 *
 *   onebit-floor PICTURE as-stored|threshold|floyd-steinberg OUTPUT
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#ifdef FLOOR_ISAL
#include <isa-l/igzip_lib.h>
#endif

static uint32_t Big32(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static uint32_t Little32(const unsigned char* p)
{
    return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

static int Paeth(int a, int b, int c)
{
    const int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/* A row's filter undone, one byte a pixel (grey of 8 bits or fewer), the left byte kept in
 * a register. */
static void Unfilter(unsigned char* row, const unsigned char* above, size_t size)
{
    unsigned char* p = row + 1;
    unsigned left = 0, upperLeft = 0;
    switch (row[0]) {
    case 1:
        for (size_t i = 0; i < size; ++i)
            p[i] = (unsigned char)(left = (p[i] + left) & 255);
        break;
    case 2:
        for (size_t i = 0; i < size; ++i)
            p[i] = (unsigned char)(p[i] + above[i]);
        break;
    case 3:
        for (size_t i = 0; i < size; ++i)
            p[i] = (unsigned char)(left = (p[i] + (left + above[i]) / 2) & 255);
        break;
    case 4:
        for (size_t i = 0; i < size; ++i) {
            p[i] = (unsigned char)(left = (p[i] + (unsigned)Paeth((int)left, above[i], (int)upperLeft)) & 255);
            upperLeft = above[i];
        }
        break;
    }
}

/* The image data inflated a row at a time, into the row's own bytes. */
#ifdef FLOOR_ISAL
static struct inflate_state state;
static void StartInflating(unsigned char* data, size_t size)
{
    isal_inflate_init(&state);
    state.crc_flag = ISAL_ZLIB;
    state.next_in = data;
    state.avail_in = (uint32_t)size;
}
static int InflateRow(unsigned char* row, size_t size)
{
    state.next_out = row;
    state.avail_out = (uint32_t)size;
    const int result = isal_inflate(&state);
    /* igzip leaves the vector registers' upper halves in use, which slows the SSE code
     * after it. */
    if (__builtin_cpu_supports("avx"))
        __asm__ volatile("vzeroupper");
    return result == ISAL_DECOMP_OK && state.avail_out == 0 ? 0 : 1;
}
#else
static z_stream stream;
static void StartInflating(unsigned char* data, size_t size)
{
    inflateInit(&stream);
    stream.next_in = data;
    stream.avail_in = (uInt)size;
}
static int InflateRow(unsigned char* row, size_t size)
{
    stream.next_out = row;
    stream.avail_out = (uInt)size;
    const int result = inflate(&stream, Z_NO_FLUSH);
    return (result == Z_OK || result == Z_STREAM_END) && stream.avail_out == 0 ? 0 : 1;
}
#endif

static char numbers[256][6];

/* A band of up to 8 rows of bits (1: dark, the first pixel the highest bit) written as
 * page bytes: each 8 x 8 block of bits turned around. */
static void WriteBand(FILE* out, const unsigned char* band, long stride, int rows, long width,
                      char* line)
{
    char* at = line;
    for (long group = 0; group * 8 < width; ++group) {
        uint64_t x = 0;
        for (int r = 0; r < rows; ++r)
            x |= (uint64_t)band[r * stride + group] << (8 * r);
        uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
        x ^= t ^ (t << 7);
        t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
        x ^= t ^ (t << 14);
        t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
        x ^= t ^ (t << 28);
        for (int c = 0; c < 8 && group * 8 + c < width; ++c) {
            memcpy(at, numbers[(x >> (8 * (7 - c))) & 0xFF], 6);
            at += 6;
        }
    }
    *at++ = '\n';
    fwrite(line, 1, (size_t)(at - line), out);
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in)
        return 1;
    fseek(in, 0, SEEK_END);
    const long fileSize = ftell(in);
    fseek(in, 0, SEEK_SET);
    unsigned char* file = malloc((size_t)fileSize);
    if (!file || fread(file, 1, (size_t)fileSize, in) != (size_t)fileSize)
        return 1;
    fclose(in);
    const int rule = strcmp(argv[2], "threshold") == 0         ? 1
                     : strcmp(argv[2], "floyd-steinberg") == 0 ? 2
                                                               : 0;
    for (int i = 0; i < 256; ++i) {
        const char* hex = "0123456789ABCDEF";
        memcpy(numbers[i], (char[6]){'0', 'x', hex[i >> 4], hex[i & 15], ',', ' '}, 6);
    }

    const int bmp = file[0] == 'B';
    const long width = (long)(bmp ? Little32(file + 18) : Big32(file + 16));
    const long height = (long)(bmp ? Little32(file + 22) : Big32(file + 20));
    const int depth = bmp ? 1 : file[24];
    const long stride = (width + 7) / 8;
    const long rowBytes = (width * depth + 7) / 8;
    unsigned char* band = calloc((size_t)(8 * stride), 1);
    char* line = malloc((size_t)(width + 8) * 6 + 1);
    FILE* out = fopen(argv[3], "wb");
    if (!band || !line || !out)
        return 1;
    fprintf(out,
            "#define IMAGE_HEIGHT %ld\n#define IMAGE_WIDTH %ld\n"
            "static const unsigned char image[] = {\n",
            height, width);

    /* A BMP file's rows, bottom-up, dark where the palette's colour is. */
    const unsigned char* bmpData = file + (bmp ? Little32(file + 10) : 0);
    const long bmpStride = (width + 31) / 32 * 4;
    const unsigned char* palette = file + 14 + (bmp ? Little32(file + 14) : 0);
    const unsigned char flip = bmp && palette[0] + palette[1] + palette[2] >= 384 ? 0 : 0xFF;
    /* A PNG file's rows inflated one at a time beside the row above. */
    unsigned char* rows = calloc((size_t)(2 * (rowBytes + 1)), 1);
    int* error = calloc((size_t)(2 * (width + 2)), sizeof(int));
    if (!bmp) {
        unsigned char* data = malloc((size_t)fileSize);
        size_t dataSize = 0;
        for (long at = 8; at + 12 <= fileSize;) {
            const uint32_t length = Big32(file + at);
            if (memcmp(file + at + 4, "IDAT", 4) == 0) {
                memcpy(data + dataSize, file + at + 8, length);
                dataSize += length;
            }
            at += 12 + (long)length;
        }
        StartInflating(data, dataSize);
    }
    for (long y = 0; y < height; ++y) {
        unsigned char* bits = band + (y % 8) * stride;
        if (bmp) {
            const unsigned char* from = bmpData + (height - 1 - y) * bmpStride;
            for (long i = 0; i < stride; ++i)
                bits[i] = from[i] ^ flip;
        } else {
            unsigned char* row = rows + (y % 2) * (rowBytes + 1);
            const unsigned char* above = rows + ((y + 1) % 2) * (rowBytes + 1) + 1;
            if (InflateRow(row, (size_t)rowBytes + 1) != 0)
                return 1;
            Unfilter(row, above, (size_t)rowBytes);
            const unsigned char* grey = row + 1;
            if (depth == 1) {
                for (long i = 0; i < stride; ++i)
                    bits[i] = (unsigned char)~grey[i];
            } else if (rule == 2) {
                /* Floyd-Steinberg: the share for the right neighbour stays in a register. */
                int* here = error + (y % 2) * (width + 2) + 1;
                int* below = error + ((y + 1) % 2) * (width + 2) + 1;
                memset(below - 1, 0, (size_t)(width + 2) * sizeof(int));
                int right = 0;
                unsigned byte = 0;
                for (long x = 0; x < width; ++x) {
                    const int value = grey[x] + ((here[x] + right) >> 4);
                    const int dark = value < 128;
                    byte = byte << 1 | (unsigned)dark;
                    if (x % 8 == 7 || x == width - 1)
                        bits[x / 8] = (unsigned char)(byte << (7 - x % 8));
                    const int e = value - (dark ? 0 : 255);
                    right = e * 7;
                    below[x - 1] += e * 3;
                    below[x] += e * 5;
                    below[x + 1] += e;
                }
            } else {
                for (long x = 0; x < width; x += 8) {
                    unsigned byte = 0;
                    for (long i = x; i < x + 8; ++i)
                        byte = byte << 1 | (i < width && grey[i] < 128);
                    bits[x / 8] = (unsigned char)byte;
                }
            }
        }
        if (y % 8 == 7 || y == height - 1) {
            WriteBand(out, band, stride, (int)(y % 8) + 1, width, line);
        }
    }
    fputs("};\n", out);
    return fclose(out) != 0;
}
