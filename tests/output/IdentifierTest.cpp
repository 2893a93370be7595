/*
 * Pins down which names a generated array may carry and how such a name is derived from a
 * picture's file name. The two functions are tied together: each name that ArrayNameForFile
 * returns here is handed back to IsArrayName, so a word newly refused by one has to be avoided by
 * the other. Both sides are driven by tables, and a failure prints the input it came from.
 */
#include "output/Identifier.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsArrayName, AcceptsNamesThatCompileAsCAndCpp)
{
    // Near misses of refused names. Case counts, so Class and Main pass while class and main fail,
    // and memo_P2 and stream_P pass although memcpy_P fails, which a bare test for "_P" would get
    // wrong.
    for (const char* name :
         {"image", "Logo2", "splash_screen", "a", "a_1", "Class", "final", "module", "asm1",
          "int_x", "Main", "progmem", "uint8", "PRIME", "SCAN", "INTRO", "memo_P2", "stream_P"})
        EXPECT_TRUE(IsArrayName(name)) << name;
}

TEST(IsArrayName, RefusesOtherNames)
{
    struct Refused {
        const char* why;
        const char* name;
    };
    // The generated constants put an underscore after the name, so logo_ would give LOGO__WIDTH,
    // with the double underscore that a__b is refused for.
    const Refused cases[] = {
        {"empty", ""},
        {"starts with a digit", "2logo"},
        {"not a C character", "my-logo"},
        {"a dot", "logo.bmp"},
        {"a space", "a b"},
        {"not ASCII", "\xc3\xa4"},
        {"C keyword", "int"},
        {"C keyword", "static"},
        {"C23 keyword", "typeof"},
        {"C++ keyword", "class"},
        {"C++ keyword", "new"},
        {"C++ keyword", "this"},
        {"C++ keyword", "template"},
        {"C++ alternative operator", "and"},
        {"GNU C and C++ keyword", "asm"},
        {"leading underscore and capital", "_X"},
        {"leading underscore", "_x"},
        {"leading double underscore", "__flash"},
        {"reserved keyword", "_Bool"},
        {"double underscore inside", "a__b"},
        {"trailing underscore, its constants would hold __", "logo_"},
        {"the program's entry", "main"},
        {"<avr/pgmspace.h> macro", "PROGMEM"},
        {"<avr/pgmspace.h> macro", "PGM_P"},
        {"<avr/pgmspace.h> macro", "pgm_read_byte"},
        {"<avr/pgmspace.h> function", "memcpy_P"},
        {"<avr/pgmspace.h> function", "strcpy_PF"},
        {"<avr/pgmspace.h> function", "strtok_rP"},
        {"<stdint.h> type", "uint8_t"},
        {"<stdint.h> type", "int_fast16_t"},
        {"<stddef.h> type", "size_t"},
        {"<stddef.h> macro", "NULL"},
        {"<stddef.h> macro", "offsetof"},
        {"<stdint.h> limit", "UINT8_MAX"},
        {"<stdint.h> limit", "INT_LEAST16_MIN"},
        {"<stdint.h> constant macro", "INT16_C"},
        {"<inttypes.h> format", "PRIu8"},
        {"<inttypes.h> format", "SCNx16"},
        {"the prog_uchar shim", "prog_uchar"},
        {"u8g2's qualifier", "U8X8_PROGMEM"},
    };
    for (const Refused& c : cases)
        EXPECT_FALSE(IsArrayName(c.name)) << c.why << ": " << c.name;
}

TEST(ArrayNameForFile, FollowsTheFileName)
{
    struct NameCase {
        const char* fileName;
        const char* expected;
    };
    // The last extension goes, each run of unusable characters and underscores becomes one
    // underscore, and the ends are trimmed; only then is image_ put in front of a name still
    // unusable. So _2x.png is trimmed to 2x, which starts with a digit, and ends as image_2x. The
    // two bytes of the non-ASCII letter in the b_r case give a single underscore.
    const NameCase cases[] = {
        {"logo.png", "logo"},
        {"pictures/icons/logo.bmp", "logo"},
        // Only '/' separates folders.
        {"C:\\lcd\\logo.bmp", "C_lcd_logo"},
        {"logo:2x.png", "logo_2x"},
        {"2x.png", "image_2x"},
        {"12.bmp", "image_12"},
        {"int.bmp", "image_int"},
        {"class.bmp", "image_class"},
        {"Int.bmp", "Int"},
        {"my-logo.png", "my_logo"},
        {"my logo (v2).bmp", "my_logo_v2"},
        {"a--__  b.bmp", "a_b"},
        {"__logo__.bmp", "logo"},
        {"-x-.bmp", "x"},
        {"my.logo.png", "my_logo"},
        {"logo", "logo"},
        {".hidden", "hidden"},
        {"b\xc3\xa4r.bmp", "b_r"},
        {"_2x.png", "image_2x"},
        {"main.png", "image_main"},
        {"PROGMEM.bmp", "image_PROGMEM"},
        {"uint8_t.png", "image_uint8_t"},
        {"memcpy_P.png", "image_memcpy_P"},
        // Nothing of the name is left.
        {"-.png", "image"},
        {"---.png", "image"},
        {"\xc3\xa4.bmp", "image"},
        {"pictures/+.png", "image"},
    };
    for (const NameCase& c : cases) {
        const std::string name = ArrayNameForFile(c.fileName);
        EXPECT_EQ(name, c.expected) << c.fileName;
        // Also guards the table: an expected name that is itself refused fails here even though
        // the comparison above passes.
        EXPECT_TRUE(IsArrayName(name)) << name;
    }
}

} // namespace
