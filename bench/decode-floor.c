/* The least that reading a picture back from the converter's text must do: read the
 * file, scan its hexadecimal numbers into bytes, turn the page layout's bands into rows
 * and write them as a PBM file. Single-threaded, no checks beyond not overrunning: what
 * bench/decode-vs-numpy.sh times the converter against.
 *
 *   decode-floor TEXT PICTURE.pbm
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long Defined(const char* text, const char* name)
{
    const char* at = strstr(text, name);
    return at ? strtol(at + strlen(name), NULL, 10) : 0;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in)
        return 1;
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    char* text = malloc((size_t)size + 1);
    if (!text || fread(text, 1, (size_t)size, in) != (size_t)size)
        return 1;
    fclose(in);
    text[size] = 0;
    const long width = Defined(text, "_WIDTH ");
    const long height = Defined(text, "_HEIGHT ");
    const long bands = (height + 7) / 8;
    unsigned char* bytes = malloc((size_t)(width * bands));
    const char* at = strchr(text, '{');
    long count = 0;
    for (const char* end = text + size; at && at < end && *at != '}' && count < width * bands;
         ++at) {
        if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
            unsigned value = 0;
            for (at += 2;; ++at) {
                const char c = *at;
                const int digit = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                         : -1;
                if (digit < 0)
                    break;
                value = value * 16 + (unsigned)digit;
            }
            bytes[count++] = (unsigned char)value;
        }
    }
    const long stride = (width + 7) / 8;
    unsigned char* row = malloc((size_t)stride);
    FILE* out = fopen(argv[2], "wb");
    if (!out || count != width * bands)
        return 1;
    fprintf(out, "P4\n%ld %ld\n", width, height);
    for (long y = 0; y < height; ++y) {
        memset(row, 0, (size_t)stride);
        const unsigned char* band = bytes + y / 8 * width;
        for (long x = 0; x < width; ++x)
            row[x / 8] |= (unsigned char)(((band[x] >> (y % 8)) & 1) << (7 - x % 8));
        fwrite(row, 1, (size_t)stride, out);
    }
    return fclose(out) != 0;
}
