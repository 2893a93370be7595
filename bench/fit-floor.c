/* The least that fitting a colour JPEG into a small box and making it one-bit must do:
 * decode every scanline at full scale with libjpeg's accurate DCT, add each pixel's luma
 * into the target pixel it falls in, threshold the averages at 128 and write the rows'
 * bytes. Single-threaded, no checks beyond not overrunning: what bench/fit-vs-pillow.sh
 * times the converter against.
 *
 *   fit-floor PICTURE.jpg BOX OUTPUT
 */
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in)
        return 1;
    const long box = strtol(argv[2], NULL, 10);
    struct jpeg_decompress_struct info;
    struct jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    const long width = info.output_width, height = info.output_height;
    const long across = width >= height ? box : box * width / height;
    const long down = width >= height ? box * height / width : box;
    unsigned long* sums = calloc((size_t)(across * down), sizeof *sums);
    unsigned char* row = malloc((size_t)width * 3);
    long* column = malloc((size_t)width * sizeof *column);
    for (long x = 0; x < width; ++x)
        column[x] = x * across / width;
    while (info.output_scanline < info.output_height) {
        const long y = info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
        unsigned long* target = sums + y * down / height * across;
        for (long x = 0; x < width; ++x) {
            const unsigned char* p = row + 3 * x;
            target[column[x]] += (77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(in);
    FILE* out = fopen(argv[3], "wb");
    if (!out)
        return 1;
    const unsigned long area = (unsigned long)(width / across) * (unsigned long)(height / down);
    for (long y = 0; y < down; ++y) {
        for (long x = 0; x < across; x += 8) {
            unsigned char bits = 0;
            for (long i = 0; i < 8 && x + i < across; ++i)
                bits |= (unsigned char)((sums[y * across + x + i] / area < 128) << (7 - i));
            fprintf(out, "0x%02X, ", bits);
        }
        fputc('\n', out);
    }
    return fclose(out) != 0;
}
