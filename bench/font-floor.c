/* The least that drawing a font's glyphs one-bit must do: FreeType opens one face at the
 * size and renders each character of the range that the face has into its one glyph
 * slot, hinted and monochrome as the converter renders them (FT_LOAD_TARGET_MONO), and
 * each bitmap's rows are written as they are. Single-threaded, no checks beyond FreeType's
 * own: what bench/font-bench.sh times the converter against.
 *
 *   font-floor FONT SIZE FIRST LAST OUTPUT
 */
#include <stdio.h>
#include <stdlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, (FT_UInt)strtoul(argv[2], NULL, 0)) != 0)
        return 1;
    const unsigned long first = strtoul(argv[3], NULL, 0), last = strtoul(argv[4], NULL, 0);
    FILE* out = fopen(argv[5], "wb");
    if (!out)
        return 1;
    for (unsigned long code = first; code <= last; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            continue;
        const FT_Bitmap* bitmap = &face->glyph->bitmap;
        for (unsigned int y = 0; y < bitmap->rows; ++y)
            fwrite(bitmap->buffer + (long)y * bitmap->pitch, 1, (bitmap->width + 7) / 8, out);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return fclose(out) != 0;
}
