#pragma once

#include <string_view>

// A name the generated source may give its array, so that the text compiles as C and
// as C++ (avr-gcc and avr-g++) together with its NAME_HEIGHT and NAME_WIDTH constants:
// ASCII letters, digits and single '_' between them, starting with a letter, and no
// keyword of either language. A name with a leading '_', a trailing '_' (its constants
// would hold "__") or "__" anywhere is reserved to the compiler and its library.
bool IsArrayName(std::string_view name);
