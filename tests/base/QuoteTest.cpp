#include "base/Quote.h"

#include <gtest/gtest.h>

namespace {

TEST(Quote, AsAShellReadsItBack)
{
    struct Case {
        const char* why;
        std::string text;
        std::string whenNeeded;
        std::string always;
    };
    const Case cases[] = {
        {"plain path", "pictures/logo-2.bmp", "pictures/logo-2.bmp", "'pictures/logo-2.bmp'"},
        {"empty", "", "''", "''"},
        {"space", "my logo.bmp", "'my logo.bmp'", "'my logo.bmp'"},
        {"shell characters", "a*b;$(c)", "'a*b;$(c)'", "'a*b;$(c)'"},
        {"tilde and hash only at the start", "~x#", "'~x#'", "'~x#'"},
        {"tilde and hash inside", "x~#", "x~#", "'x~#'"},
        {"single quote", "it's", "'it'\\''s'", "'it'\\''s'"},
        {"newline", "two\nlines", "'two'$'\\n''lines'", "'two'$'\\n''lines'"},
        {"escape sequence at the start", "\x1b[31mred", "$'\\033''[31mred'", "$'\\033''[31mred'"},
        {"controls in a row, at the end", "a\t\r\x7f", "'a'$'\\t\\r\\177'", "'a'$'\\t\\r\\177'"},
        {"UTF-8 letters kept", "b\xc3\xa4r.bmp", "b\xc3\xa4r.bmp", "'b\xc3\xa4r.bmp'"},
        {"C1 control (CSI)",
         "a\xc2\x9b"
         "2J",
         "'a'$'\\302\\233''2J'", "'a'$'\\302\\233''2J'"},
        {"line separator", "a\xe2\x80\xa8", "'a'$'\\342\\200\\250'", "'a'$'\\342\\200\\250'"},
        {"byte that is not UTF-8", "a\xff", "'a'$'\\377'", "'a'$'\\377'"},
        {"sequence cut short", "\xe2\x80", "$'\\342\\200'", "$'\\342\\200'"},
        {"overlong slash", "\xc0\xaf", "$'\\300\\257'", "$'\\300\\257'"},
        {"surrogate", "\xed\xa0\x80", "$'\\355\\240\\200'", "$'\\355\\240\\200'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Quote(c.text), c.whenNeeded);
        EXPECT_EQ(Quote(c.text, Quoting::Always), c.always);
    }
}

} // namespace
