// lcdpage-convert --font: every glyph of the text checked against FreeType's own rendering
// in both formats and every layout, the sizes and characters a font is taken at, and the
// refusals.
#include "tests/cli/CliSupport.h"
#include "tests/support/BdfWriter.h"
#include "tests/support/FreeTypeReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kFixed = "/usr/share/fonts/X11/misc/6x13.pcf.gz";
const std::string kHint = "Try 'lcdpage-convert --help' for more information.\n";

struct FontRun {
    std::string font;
    // 0 for a bitmap font's own size.
    int size = 12;
    std::vector<std::string> options;
    std::optional<int> threshold = std::nullopt;
    // The characters asked for, as --chars takes them.
    std::string chars = "32-126";
};

std::vector<char32_t> Characters(const ReferenceFont& font, const std::string& chars)
{
    std::vector<char32_t> codes;
    for (const char32_t code : CharacterList(chars))
        if (font.Has(code))
            codes.push_back(code);
    return codes;
}

ProgramResult Convert(const FontRun& run, const std::vector<std::string>& more)
{
    std::vector<std::string> arguments = {"--font", run.font, "--chars", run.chars};
    if (run.size > 0)
        arguments.insert(arguments.end(), {"--size", std::to_string(run.size)});
    if (run.threshold)
        arguments.insert(arguments.end(), {"--threshold", std::to_string(*run.threshold)});
    arguments.insert(arguments.end(), run.options.begin(), run.options.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunProgram(kConvert, arguments);
}

TEST(FontConvert, GfxGlyphsAreFreeTypesRenderingAtTheirOffsetsAndAdvance)
{
    const FontRun runs[] = {
        {kDejaVu, 12, {}},
        {kDejaVu, 48, {}},
        {kDejaVu, 12, {}, 100},
        {kDejaVu, 12, {"--invert"}},
        {kDejaVu, 16, {}, {}, "0x41-0x43,0xE9,0x20AC"},
        {kFixed, 0, {}},
    };
    for (const FontRun& run : runs) {
        SCOPED_TRACE(run.font + " " + std::to_string(run.size) + " " + run.chars);
        const ProgramResult result = Convert(run, {"--font-format", "gfx", "--name", "Font"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const bool invert = !run.options.empty();
        const ReferenceFont reference(run.font, run.size);
        const std::vector<char32_t> codes = Characters(reference, run.chars);
        const std::vector<long> bitmaps =
            ArrayNumbers(result.out, "const uint8_t FontBitmaps[] PROGMEM = {");
        const std::vector<long> glyphs =
            ArrayNumbers(result.out, "const GFXglyph FontGlyphs[] PROGMEM = {");
        const std::vector<long> font = ArrayNumbers(result.out, "const GFXfont Font PROGMEM = {");
        ASSERT_EQ(font.size(), 3u);
        EXPECT_EQ(font[0], static_cast<long>(codes.front()));
        EXPECT_EQ(font[1], static_cast<long>(codes.back()));
        EXPECT_EQ(font[2], reference.LineSpacing());
        ASSERT_EQ(glyphs.size(), 6 * static_cast<std::size_t>(font[1] - font[0] + 1));
        long offset = 0;
        for (char32_t code = codes.front(); code <= codes.back(); ++code) {
            SCOPED_TRACE(static_cast<unsigned>(code));
            const long* glyph = &glyphs[6 * (code - codes.front())];
            EXPECT_EQ(glyph[0], offset);
            if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
                EXPECT_EQ(std::vector<long>(glyph + 1, glyph + 6), std::vector<long>(5, 0));
                continue;
            }
            const ReferenceGlyph expected = reference.Glyph(code, run.threshold);
            EXPECT_EQ(std::vector<long>(glyph + 1, glyph + 6),
                      (std::vector<long>{expected.width, expected.height, expected.advance,
                                         expected.left, 1 - expected.top}));
            long bit = 0;
            for (int y = 0; y < expected.height; ++y)
                for (int x = 0; x < expected.width; ++x, ++bit) {
                    const auto index = static_cast<std::size_t>(offset + bit / 8);
                    ASSERT_LT(index, bitmaps.size());
                    EXPECT_EQ(((bitmaps[index] >> (7 - bit % 8)) & 1) != 0,
                              expected.Black(x, y) != invert)
                        << x << ", " << y;
                }
            offset += (bit + 7) / 8;
        }
        EXPECT_EQ(static_cast<long>(bitmaps.size()), offset);
    }
}

// Pixel (x, y) of a cell w wide and h high, as each layout holds it.
bool CellPixel(const std::vector<long>& bytes, long start, const std::string& layout, int w, int h,
               int x, int y)
{
    long index = 0;
    int bit = 0;
    if (layout == "pages" || layout == "columns") {
        index = layout == "pages" ? (y / 8) * w + x : x * (h / 8) + y / 8;
        bit = y % 8;
    } else {
        index = y * ((w + 7) / 8) + x / 8;
        bit = layout == "rows" ? 7 - x % 8 : x % 8;
    }
    return ((bytes[static_cast<std::size_t>(start + index)] >> bit) & 1) != 0;
}

TEST(FontConvert, EveryCellHoldsItsGlyphAtItsPlaceInEveryLayout)
{
    const FontRun runs[] = {
        {kDejaVu, 12, {}, {}, "32-126,0xE9,0x20AC"},
        {kDejaVu, 9, {}, {}, "0x41-0x5A,0x61-0x7A"},
        {kDejaVu, 12, {}, 90, "32-126"},
        // Cells and glyphs wider than 64 pixels, and a glyph left of its pen.
        {kDejaVu, 80, {}, {}, "0x41-0x5A,0x6A,0x2014"},
        {kFixed, 0, {}},
    };
    for (const FontRun& run : runs)
        for (const std::string layout : {"pages", "columns", "rows", "xbm"}) {
            SCOPED_TRACE(run.font + " " + std::to_string(run.size) + " " + run.chars + " " +
                         layout);
            const ProgramResult result = Convert(run, {"--layout", layout, "--name", "font"});
            ASSERT_EQ(result.exitStatus, 0) << result.err;
            const ReferenceFont reference(run.font, run.size);
            const std::vector<char32_t> codes = Characters(reference, run.chars);
            const int lineHeight = reference.Ascent() + reference.Descent();
            const bool banded = layout == "pages" || layout == "columns";
            const int height = banded ? (lineHeight + 7) / 8 * 8 : lineHeight;
            EXPECT_EQ(Define(result.out, "FONT_HEIGHT"), height);
            EXPECT_EQ(Define(result.out, "FONT_BASELINE"), reference.Ascent());
            EXPECT_EQ(Define(result.out, "FONT_FIRST"), static_cast<long>(codes.front()));
            EXPECT_EQ(Define(result.out, "FONT_LAST"), static_cast<long>(codes.back()));
            if (codes.back() - codes.front() + 1 != codes.size())
                EXPECT_EQ(ArrayNumbers(result.out, "font_codes[]"),
                          std::vector<long>(codes.begin(), codes.end()));
            else
                EXPECT_EQ(result.out.find("font_codes"), std::string::npos);
            const std::vector<long> widths = ArrayNumbers(result.out, "font_widths[]");
            const std::vector<long> offsets = ArrayNumbers(result.out, "font_offsets[]");
            const std::vector<long> bytes = ArrayNumbers(result.out, "font[]");
            ASSERT_EQ(widths.size(), codes.size());
            ASSERT_EQ(offsets.size(), codes.size());
            std::string cut;
            long offset = 0;
            for (std::size_t i = 0; i < codes.size(); ++i) {
                SCOPED_TRACE(static_cast<unsigned>(codes[i]));
                const ReferenceGlyph glyph = reference.Glyph(codes[i], run.threshold);
                const int w = glyph.advance;
                ASSERT_EQ(widths[i], w);
                ASSERT_EQ(offsets[i], offset);
                offset += banded ? w * height / 8 : (w + 7) / 8 * height;
                ASSERT_LE(offset, static_cast<long>(bytes.size()));
                // The cell as FreeType draws the glyph, cut to the line's height and the advance.
                const std::vector<std::string> expected = DrawString(
                    reference, {codes[i]}, w, lineHeight, 0, reference.Ascent(), run.threshold);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(CellPixel(bytes, offsets[i], layout, w, height, x, y),
                                  y < lineHeight && expected[y][x] == '#')
                            << x << ", " << y;
                int ink = 0;
                for (int y = 0; y < glyph.height; ++y)
                    for (int x = 0; x < glyph.width; ++x)
                        ink += glyph.Black(x, y);
                int kept = 0;
                for (const std::string& row : expected)
                    kept += static_cast<int>(std::count(row.begin(), row.end(), '#'));
                if (kept != ink) {
                    char name[16];
                    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codes[i]));
                    cut += "lcdpage-convert: " + run.font + ": glyph " + name +
                           " is cut off where its ink leaves its cell\n";
                }
            }
            EXPECT_EQ(static_cast<long>(bytes.size()), offset);
            EXPECT_EQ(result.err, cut);
        }
}

TEST(FontConvert, APcfFontConvertsAtItsOwnSizeAndNoOther)
{
    ProgramResult result = RunProgram(kConvert, {"--font", kFixed, "--chars", "0x41"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("#define IMAGE_6X13_PCF_13PX_HEIGHT 16\n"
                              "#define IMAGE_6X13_PCF_13PX_BASELINE 11\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(
        result.out.find("static const uint8_t image_6x13_pcf_13px_widths[] PROGMEM = {\n6\n} ;"),
        std::string::npos)
        << result.out;
    result = RunProgram(kConvert, {"--font", kFixed, "--size", "12"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "lcdpage-convert: " + kFixed +
                              " is a bitmap font without the size 12 px: it has 13 px (--size PX "
                              "chooses one of them)\n");
}

TEST(FontConvert, MissingCharactersAreRefusedOrLeftOutAndNamed)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string output = folder + "/font.h";
    WriteFile(output, "before");
    ProgramResult result = RunProgram(kConvert, {"--font", kDejaVu, "--size", "12", "--chars",
                                                 "0x41,0x4E00,0x4E01", "-o", output});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "lcdpage-convert: " + kDejaVu +
                              " lacks 2 of the 3 characters: U+4E00, U+4E01 (--skip-missing "
                              "leaves them out)\n");
    EXPECT_EQ(ReadFile(output), "before");

    result = RunProgram(kConvert, {"--font", kDejaVu, "--size", "12", "--chars",
                                   "0x41,0x4E00,0x4E01", "--skip-missing", "-o", output});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "lcdpage-convert: " + kDejaVu +
                              ": left out 2 characters the font lacks: U+4E00, U+4E01\n");
    const std::string text = ReadFile(output);
    EXPECT_EQ(Define(text, "DEJAVUSANS_12PX_FIRST"), 0x41);
    EXPECT_EQ(Define(text, "DEJAVUSANS_12PX_LAST"), 0x41);
    std::filesystem::remove_all(folder);
}

TEST(FontConvert, CharactersFromAFirmwaresOwnStrings)
{
    const std::string folder = MakeTemporaryFolder();
    WriteFile(folder + "/strings.txt", "\xEF\xBB\xBFH\xC3\xA9 H\xC3\xA9\r\n\xE2\x82\xAC\n");
    const ProgramResult result = RunProgram(
        kConvert, {"--font", kDejaVu, "--size", "12", "--chars-from", folder + "/strings.txt"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ArrayNumbers(result.out, "DejaVuSans_12px_codes[]"),
              (std::vector<long>{0x20, 0x48, 0xE9, 0x20AC}));
    EXPECT_NE(result.out.find("// LCD font DejaVuSans.ttf, 12 px, cells, characters "
                              "0x20,0x48,0xE9,0x20AC\n#include <avr/pgmspace.h>\n"),
              std::string::npos)
        << result.out;
    std::filesystem::remove_all(folder);
}

// A P4 file's pixels, '#' black.
std::vector<std::string> PbmRows(const std::string& file)
{
    std::istringstream in(file);
    std::string magic;
    int width = 0;
    int height = 0;
    in >> magic >> width >> height;
    in.get();
    std::vector<std::string> rows;
    const int stride = (width + 7) / 8;
    const std::string bits = file.substr(static_cast<std::size_t>(in.tellg()));
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row +=
                (static_cast<unsigned char>(bits[static_cast<std::size_t>(y * stride + x / 8)]) >>
                 (7 - x % 8)) &
                        1
                    ? '#'
                    : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(FontConvert, SampleIsDrawnAsTheFirmwareDrawsIt)
{
    const std::string folder = MakeTemporaryFolder();
    const ReferenceFont reference(kDejaVu, 12);
    const std::u32string sample = U"Hello, AVR!";
    int width = 0;
    for (const char32_t code : sample)
        width += reference.Glyph(code).advance;
    // The cells are the line's height padded to pages; a gfx or u8g2 line is the line
    // spacing.
    for (const auto& [format, height] : {std::pair{std::string("cells"), 16},
                                         {std::string("gfx"), reference.LineSpacing()},
                                         {std::string("u8g2"), reference.LineSpacing()}}) {
        SCOPED_TRACE(format);
        const ProgramResult result =
            RunProgram(kConvert, {"--font", kDejaVu, "--size", "12", "--font-format", format,
                                  "--preview", folder + "/sample.pbm", "--sample", "Hello, AVR!"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(PbmRows(ReadFile(folder + "/sample.pbm")),
                  DrawString(reference, sample, width, height, 0, reference.Ascent()));
    }
    std::filesystem::remove_all(folder);
}

TEST(FontConvert, SpecimenShowsTheSetOnLinesOf32)
{
    const std::string folder = MakeTemporaryFolder();
    const ReferenceFont reference(kDejaVu, 10);
    std::u32string first;
    std::u32string second;
    for (char32_t code = 0x41; code <= 0x68; ++code)
        (code < 0x41 + 32 ? first : second) += code;
    int width = 0;
    for (const char32_t code : first)
        width += reference.Glyph(code).advance;
    const ProgramResult result =
        RunProgram(kConvert, {"--font", kDejaVu, "--size", "10", "--chars", "0x41-0x68",
                              "--font-format", "gfx", "--preview", folder + "/set.pbm"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const int spacing = reference.LineSpacing();
    std::vector<std::string> expected =
        DrawString(reference, first, width, spacing, 0, reference.Ascent());
    for (const std::string& row :
         DrawString(reference, second, width, spacing, 0, reference.Ascent()))
        expected.push_back(row);
    EXPECT_EQ(PbmRows(ReadFile(folder + "/set.pbm")), expected);
    std::filesystem::remove_all(folder);
}

TEST(FontConvert, TheStylesDeclareTheTables)
{
    struct Case {
        std::string style;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"classic",
         {"#include <avr/pgmspace.h>", "static prog_uint16_t f_codes[] = {",
          "static prog_uchar f_widths[] = {", "static prog_uint16_t f_offsets[] = {",
          "static prog_uchar f[] = {"}},
        {"progmem",
         {"#include <avr/pgmspace.h>", "static const uint16_t f_codes[] PROGMEM = {",
          "static const uint8_t f_widths[] PROGMEM = {",
          "static const uint16_t f_offsets[] PROGMEM = {",
          "static const unsigned char f[] PROGMEM = {"}},
        {"const",
         {"#include <stdint.h>", "static const uint16_t f_codes[] = {",
          "static const uint8_t f_widths[] = {", "static const uint16_t f_offsets[] = {",
          "static const unsigned char f[] = {"}},
    };
    for (const Case& c : cases) {
        const ProgramResult result =
            RunProgram(kConvert, {"--font", kDejaVu, "--size", "10", "--chars", "0x41,0x43",
                                  "--style", c.style, "--name", "f", "--crlf"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(result.out.find("\r\n" + line + "\r\n"), std::string::npos)
                << c.style << ": " << line << " in\n"
                << result.out;
    }
}

TEST(FontConvert, ArtShowsEachCellAboveItsBytes)
{
    const std::string folder = MakeTemporaryFolder();
    WriteFile(folder + "/t.bdf", BdfFont(8, 6, 2, {{U'T', 4, 0, 0, {"###", ".#.", ".#."}}}));
    ProgramResult result =
        RunProgram(kConvert, {"--font", folder + "/t.bdf", "--chars", "84", "--art"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "// LCD font t.bdf, 8 px, cells, characters 0x54\n"
                          "#include <avr/pgmspace.h>\n"
                          "#define T_8PX_HEIGHT 8\n"
                          "#define T_8PX_BASELINE 6\n"
                          "#define T_8PX_FIRST 0x54\n"
                          "#define T_8PX_LAST 0x54\n"
                          "static const uint8_t t_8px_widths[] PROGMEM = {\n4\n} ;\n"
                          "static const uint16_t t_8px_offsets[] PROGMEM = {\n0\n} ;\n"
                          "static const unsigned char t_8px[] PROGMEM = {\n"
                          "// ....\n// ....\n// ....\n// ###.\n// .#..\n// .#..\n// ....\n// ....\n"
                          "0x08, 0x38, 0x08, 0x00\n"
                          "} ;\n");
    result = RunProgram(kConvert, {"--font", folder + "/t.bdf", "--chars", "84", "--art",
                                   "--font-format", "gfx", "--invert"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "// LCD font t.bdf, 8 px, Adafruit GFX, characters 0x54\n"
                          "const uint8_t t_8pxBitmaps[] PROGMEM = {\n"
                          "// ...\n// #.#\n// #.#\n"
                          "0x16, 0x80\n"
                          "};\n\n"
                          "const GFXglyph t_8pxGlyphs[] PROGMEM = {\n"
                          "  {     0,   3,   3,   4,    0,   -2 }   // 0x54 'T'\n"
                          "};\n\n"
                          "const GFXfont t_8px PROGMEM = {\n"
                          "  (uint8_t  *)t_8pxBitmaps,\n"
                          "  (GFXglyph *)t_8pxGlyphs,\n"
                          "  0x54, 0x54, 8 };\n");
    std::filesystem::remove_all(folder);
}

TEST(FontConvert, GlyphsWithoutPixelsKeepAByteInTheirArrays)
{
    const std::string folder = MakeTemporaryFolder();
    WriteFile(folder + "/marks.bdf", BdfFont(8, 6, 2, {{0x301, 0, 0, 0, {}}}));
    for (const std::string format : {"cells", "gfx"}) {
        const ProgramResult result = RunProgram(
            kConvert, {"--font", folder + "/marks.bdf", "--chars", "0x301", "--font-format", format,
                       "--name", "marks", "-o", folder + "/marks.h"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::string text = ReadFile(folder + "/marks.h");
        EXPECT_NE(text.find(format == "gfx" ? "Bitmaps[] PROGMEM = {\n0x00\n};"
                                            : "marks[] PROGMEM = {\n0x00\n} ;"),
                  std::string::npos)
            << text;
    }
    std::filesystem::remove_all(folder);
}

// Adafruit GFX draws text from a GFXfont: the target chooses the gfx format.
TEST(FontConvert, ForAdafruitGfxWritesTheGfxFormat)
{
    const FontRun run{kDejaVu, 10, {}, std::nullopt, "65-70"};
    const ProgramResult gfx = Convert(run, {"--font-format", "gfx"});
    ASSERT_EQ(gfx.exitStatus, 0) << gfx.err;
    EXPECT_NE(gfx.out.find("const GFXfont DejaVuSans_10px PROGMEM = {"), std::string::npos);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--for", "adafruit-gfx"},
          {"--for", "adafruit-gfx", "--font-format", "gfx"}}) {
        const ProgramResult target = Convert(run, options);
        EXPECT_EQ(target.exitStatus, 0) << target.err;
        EXPECT_EQ(target.out, gfx.out);
    }
}

TEST(FontConvert, UsageErrors)
{
    const std::string f = kDejaVu;
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--font", f, "--size", "12", "logo.bmp"}, "--font takes no PICTURE beside it"},
        {{"--size", "12", "logo.bmp"}, "--size needs --font"},
        {{"--sample", "Hi", "logo.bmp"}, "--sample needs --font"},
        {{"--font", f, "--size", "0"}, "invalid size '0' (a whole number from 1 to 255)"},
        {{"--font", f, "--size", "256"}, "invalid size '256' (a whole number from 1 to 255)"},
        {{"--font", f, "--chars", "66-65"},
         "invalid character set item \"66-65\" (N or N-M, each a code point up to 0x10FFFF in "
         "decimal or 0x hexadecimal)"},
        {{"--font", f, "--chars", "32,,33"},
         "invalid character set item \"\" (N or N-M, each a code point up to 0x10FFFF in decimal "
         "or 0x hexadecimal)"},
        {{"--font", f, "--chars", "0-0x10FFFF"}, "character set of more than 65536 characters"},
        {{"--font", f, "--chars", "0-65536"}, "character set of more than 65536 characters"},
        {{"--font", f, "--chars", "65", "--chars-from", "x.txt"},
         "--chars cannot be combined with --chars-from"},
        {{"--font", f, "--dither", "atkinson"}, "--dither does not apply to --font"},
        {{"--font", f, "--display", "ssd1306"}, "--display does not apply to --font"},
        {{"--font", f, "--font-format", "gfx", "--layout", "rows"},
         "--layout applies to the cells format only"},
        {{"--font", f, "--font-format", "gfx", "--style", "const"},
         "--style applies to the cells format only"},
        {{"--font", f, "--font-format", "bdf"}, "unknown font format 'bdf' (cells, gfx or u8g2)"},
        {{"--font", f, "--for", "u8g2", "--font-format", "gfx"},
         "--for u8g2 cannot be combined with --font-format gfx"},
        {{"--font", f, "--font-format", "u8g2", "--compress", "rle"},
         "--compress applies to the cells format only"},
        {{"--font", f, "--for", "adafruit-gfx", "--font-format", "cells"},
         "--for adafruit-gfx cannot be combined with --font-format cells"},
        {{"--font", f, "--for", "adafruit-gfx", "--layout", "rows"},
         "--layout applies to the cells format only"},
        {{"--font", f, "--sample", "Hi"}, "--sample needs --preview"},
        {{"--font", f, "--font", f}, "one --font per run"},
        {{"--font", f, "--preview", "p.pbm", "--sample", "\xC3"},
         "--sample is not UTF-8 text (at byte 0)"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = RunProgram(kConvert, c.arguments);
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        EXPECT_EQ(result.err, "lcdpage-convert: " + c.message + "\n" + kHint);
    }
}

TEST(FontConvert, RefusalsLeaveTheOutputAsItWas)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string cut = folder + "/cut.ttf";
    WriteFile(cut, ReadFile(kDejaVu).substr(0, 300000));
    WriteFile(folder + "/latin1.txt", "caf\xE9\n");
    WriteFile(folder + "/big.bdf",
              BdfFont(8, 6, 2, {{U'A', 4, 0, 0, {"#"}}, {0x10000, 4, 0, 0, {"#"}}}));
    const std::string noBitmap = folder + "/nobitmap.bdf";
    std::string bdf = BdfFont(8, 6, 2, {{U'A', 4, 0, 0, {"##", "##"}}});
    bdf.erase(bdf.find("BITMAP"), bdf.find("ENDCHAR") - bdf.find("BITMAP"));
    WriteFile(noBitmap, bdf);
    const std::string output = folder + "/font.h";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--font", cut, "--size", "12"}, "damaged font file: " + cut},
        {{"--font", noBitmap, "--chars", "65"},
         "damaged font file: " + noBitmap + " (glyph 65 has no bitmap)"},
        {{"--font", folder + "/none.ttf", "--size", "12"},
         "cannot open font file " + folder + "/none.ttf: No such file or directory"},
        {{"--font", folder + "/latin1.txt", "--size", "12"},
         "unsupported font file: " + folder +
             "/latin1.txt (not TrueType, OpenType, BDF or PCF as FreeType reads them)"},
        {{"--font", kDejaVu, "--size", "12", "--chars-from", folder + "/latin1.txt"},
         "character file " + folder + "/latin1.txt is not UTF-8 text (at byte 3)"},
        {{"--font", kDejaVu, "--size", "12", "--preview", folder + "/p.pbm", "--sample",
          "\xE2\x82\xAC"},
         "--sample holds characters that the converted font lacks: U+20AC (--chars SET takes "
         "them in where the font has them)"},
        {{"--font", folder + "/big.bdf", "--chars", "0x41,0x10000", "--font-format", "gfx"},
         "the gfx format holds characters up to U+FFFF, not U+10000 (--font-format cells has no "
         "such limit)"},
        {{"--font", kDejaVu, "--size", "240", "--chars", "0x2E", "--font-format", "gfx"},
         "the gfx format holds a line spacing up to 255 pixels, not 279 (--font-format cells has "
         "no such limit)"},
    };
    for (const Case& c : cases) {
        WriteFile(output, "before");
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-o", output});
        const ProgramResult result = RunProgram(kConvert, arguments);
        EXPECT_EQ(result.exitStatus, 1) << c.message;
        EXPECT_EQ(result.err, "lcdpage-convert: " + c.message + "\n");
        EXPECT_EQ(ReadFile(output), "before");
    }
    const ProgramResult replace = RunProgram(kConvert, {"--font", cut, "--size", "12", "-o", cut});
    EXPECT_EQ(replace.exitStatus, 2);
    EXPECT_EQ(replace.err,
              "lcdpage-convert: -o " + cut + " would replace the font file " + cut + "\n" + kHint);
    std::filesystem::remove_all(folder);
}

// --max-memory bounds what a font's conversion holds: loading it (the file, its inflated
// content and what FreeType keeps of it, checked before FreeType opens it) and drawing its
// glyphs (an outline font's, counted as they are drawn).
TEST(FontConvert, MaxMemoryBoundsTheFontsConversion)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string output = folder + "/font.h";
    struct Case {
        std::string stage;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"loading the font", {"--font", kFixed}},
        {"drawing the glyphs",
         {"--font", kDejaVu, "--size", "120", "--chars", "0x20-0x24FF", "--skip-missing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        WriteFile(output, "before");
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--max-memory", "1", "-o", output});
        const ProgramResult refused = RunProgram(kConvert, arguments);
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_TRUE(std::regex_match(
            refused.err, std::regex("lcdpage-convert: " + c.arguments[1] + ": " + c.stage +
                                    " needs [0-9]+ MB of memory, more than the limit of 1 MB "
                                    "\\(--max-memory MB raises the limit\\)\n")))
            << refused.err;
        EXPECT_EQ(ReadFile(output), "before");
        arguments[arguments.size() - 3] = "16";
        const ProgramResult converted = RunProgram(kConvert, arguments);
        EXPECT_EQ(converted.exitStatus, 0) << converted.err;
        EXPECT_NE(ReadFile(output), "before");
    }
    std::filesystem::remove_all(folder);
}

} // namespace
