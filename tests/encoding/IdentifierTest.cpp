#include "encoding/Identifier.h"

#include <gtest/gtest.h>

namespace {

TEST(IsArrayName, AcceptsNamesThatCompileAsCAndCpp)
{
    for (const char* name : {"image", "Logo2", "splash_screen", "a", "a_1", "Class", "final",
                             "module", "asm1", "int_x"})
        EXPECT_TRUE(IsArrayName(name)) << name;
}

TEST(IsArrayName, RefusesOtherNames)
{
    struct Refused {
        const char* why;
        const char* name;
    };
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
    };
    for (const Refused& c : cases)
        EXPECT_FALSE(IsArrayName(c.name)) << c.why << ": " << c.name;
}

} // namespace
