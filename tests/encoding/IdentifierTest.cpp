#include "encoding/Identifier.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(ArrayNameForFile, FollowsTheFileName)
{
    struct NameCase {
        const char* fileName;
        const char* expected;
    };
    const NameCase cases[] = {
        {"logo.png", "logo"},
        {"pictures/icons/logo.bmp", "logo"},
        {"C:\\lcd\\logo.bmp", "logo"},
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
    };
    for (const NameCase& c : cases) {
        const std::string name = ArrayNameForFile(c.fileName);
        EXPECT_EQ(name, c.expected) << c.fileName;
        EXPECT_TRUE(IsArrayName(name)) << name;
    }
    // Nothing of the name is left: the prefix alone, its constants IMAGE__HEIGHT and
    // IMAGE__WIDTH.
    for (const char* fileName : {"---.png", "\xc3\xa4.bmp", "pictures/+.png"})
        EXPECT_EQ(ArrayNameForFile(fileName), "image_") << fileName;
}

} // namespace
