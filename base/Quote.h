#pragma once

#include <string>
#include <string_view>

enum class Quoting {
    // A name that reads the same in a shell stays bare.
    WhenNeeded,
    Always,
};

// A file name, an argument or a piece of a file's text as messages show it, in the form a
// shell reads back as the same bytes: 'my logo.bmp', 'it'\''s', 'two'$'\n''lines'.
// Control characters, the line and paragraph separators and bytes that are not UTF-8 are
// written as escapes, so that nothing a message quotes can move the cursor, change
// colours or start a new line on a terminal. Every stage quotes with it.
std::string Quote(std::string_view text, Quoting quoting = Quoting::WhenNeeded);
