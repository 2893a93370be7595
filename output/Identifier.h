#pragma once

#include <string>
#include <string_view>
#include <vector>

// A name the generated source may give its array, so that the text compiles as C and
// as C++ (avr-gcc and avr-g++) together with its NAME_HEIGHT and NAME_WIDTH constants:
// ASCII letters, digits and single '_' between them, starting with a letter, and no
// keyword of either language. A name with a leading '_', a trailing '_' (its constants
// would hold "__") or "__" anywhere is reserved to the compiler and its library. Nor may
// it be a name the included headers define, or main (see IsHeaderName).
bool IsArrayName(std::string_view name);

// main, or a name that <avr/pgmspace.h> and the headers it includes on every AVR define
// (PROGMEM, PGM_P, uint8_t, size_t, memcpy_P, pgm_read_byte, UINT8_MAX, PRIu8, ...), or a
// qualifier of a drawing library the text is written for (U8X8_PROGMEM). The names of a
// device's registers, which depend on the device, are not among them.
bool IsHeaderName(std::string_view name);

// Every name the text declares for an array: the array and its size constants, and for a
// table of items its NAME_FRAMES and NAME_delays. Two arrays in one text must share none.
std::vector<std::string> DeclaredNames(std::string_view arrayName, bool table = false);

// Every name a table of pointers to the arrays declares (GeneratePointerTable): NAME,
// NAME_COUNT, NAME_widths and NAME_heights.
std::vector<std::string> PointerTableNames(std::string_view tableName);

// The array name of a picture file when several are converted at once: the file name
// part (after the last '/') without its extension, every run of characters other than
// A-Z, a-z and 0-9 turned into one '_', a '_' at either end dropped, then "image" for a
// name that is empty, and "image_" put in front of one that starts with a digit, is a
// keyword or a name the headers define. The result satisfies IsArrayName.
std::string ArrayNameForFile(std::string_view fileName);
