#pragma once

#include <string>
#include <string_view>

// A name the generated source may give its array, so that the text compiles as C and
// as C++ (avr-gcc and avr-g++) together with its NAME_HEIGHT and NAME_WIDTH constants:
// ASCII letters, digits and single '_' between them, starting with a letter, and no
// keyword of either language. A name with a leading '_', a trailing '_' (its constants
// would hold "__") or "__" anywhere is reserved to the compiler and its library.
bool IsArrayName(std::string_view name);

// The array name of a picture file when several are converted at once: the file name
// part (after the last '/', '\' or ':') without its extension, every run of characters
// other than A-Z, a-z and 0-9 turned into one '_', a '_' at either end dropped, and
// "image_" put in front of a name that is then empty, starts with a digit or is a
// keyword. Only the name of an empty one, "image_", fails IsArrayName.
std::string ArrayNameForFile(std::string_view fileName);
