#include "encoding/Identifier.h"

#include <algorithm>
#include <iterator>

namespace {

// The keywords of C23 and C++23, the C++ alternative operator names, and asm, which
// GNU C takes as a keyword too. Keywords that start with '_' are reserved names anyway.
// clang-format off
constexpr std::string_view kKeywords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char16_t", "char32_t", "char8_t", "class", "co_await", "co_return",
    "co_yield", "compl", "concept", "const", "const_cast", "consteval", "constexpr", "constinit",
    "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
    "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "restrict", "return", "short", "signed", "sizeof", "static", "static_assert",
    "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try",
    "typedef", "typeid", "typename", "typeof", "typeof_unqual", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
};
// clang-format on

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsLetterOrDigit(char c)
{
    return IsLetter(c) || (c >= '0' && c <= '9');
}

} // namespace

bool IsArrayName(std::string_view name)
{
    if (name.empty() || !IsLetter(name.front()) || !IsLetterOrDigit(name.back()))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_' ? name[i + 1] == '_' : !IsLetterOrDigit(c))
            return false;
    }
    return std::find(std::begin(kKeywords), std::end(kKeywords), name) == std::end(kKeywords);
}

std::string ArrayNameForFile(std::string_view fileName)
{
    std::string_view stem = fileName.substr(fileName.find_last_of("/\\:") + 1);
    // As a file system has it: a leading dot starts a hidden file's name, not an
    // extension.
    if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0)
        stem = stem.substr(0, dot);

    std::string name;
    bool separator = false;
    for (const char c : stem) {
        if (!IsLetterOrDigit(c)) {
            separator = !name.empty();
            continue;
        }
        if (separator)
            name.push_back('_');
        separator = false;
        name.push_back(c);
    }
    // Letters and digits with single '_' between them, starting with a letter: such a
    // name fails IsArrayName only as a keyword.
    if (name.empty() || !IsLetter(name.front()) || !IsArrayName(name))
        name.insert(0, "image_");
    return name;
}
