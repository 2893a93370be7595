#include "output/Identifier.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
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

// What <avr/pgmspace.h> and the headers it brings for every AVR (<inttypes.h>, <stdint.h>,
// <stddef.h>) define besides the patterns of IsHeaderName, the qualifier of the u8g2
// library, and main.
// clang-format off
constexpr std::string_view kHeaderNames[] = {
    "NULL", "PGM_P", "PGM_VOID_P", "PROGMEM", "PSTR", "PTRDIFF_MAX", "PTRDIFF_MIN", "SIG_ATOMIC_MAX", "SIG_ATOMIC_MIN", "SIZE_MAX", "U8X8_PROGMEM", "WCHAR_MAX", "WCHAR_MIN", "WINT_MAX", "WINT_MIN", "main", "offsetof", "memccpy_P", "memchr_P", "memcmp_P", "memcmp_PF", "memcpy_P", "memcpy_PF", "memmem_P", "memrchr_P", "strcasecmp_P", "strcasecmp_PF", "strcasestr_P", "strcat_P", "strcat_PF", "strchr_P", "strchrnul_P", "strcmp_P", "strcmp_PF", "strcpy_P", "strcpy_PF", "strcspn_P", "strlcat_P", "strlcat_PF", "strlcpy_P", "strlcpy_PF", "strlen_P", "strlen_PF", "strncasecmp_P", "strncasecmp_PF", "strncat_P", "strncat_PF", "strncmp_P", "strncmp_PF", "strncpy_P", "strncpy_PF", "strnlen_P", "strnlen_PF", "strpbrk_P", "strrchr_P", "strsep_P", "strspn_P", "strstr_P", "strstr_PF", "strtok_P", "strtok_rP",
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

bool EndsWithAny(std::string_view name, std::initializer_list<std::string_view> endings)
{
    return std::any_of(endings.begin(), endings.end(),
                       [name](std::string_view ending) { return name.ends_with(ending); });
}

} // namespace

bool IsHeaderName(std::string_view name)
{
    if (std::find(std::begin(kHeaderNames), std::end(kHeaderNames), name) != std::end(kHeaderNames))
        return true;
    // The integer types (uint8_t, int_fast16_t, intptr_t) and the shim's prog_ types, the
    // program memory macros (pgm_read_byte), the limits and constant macros of <stdint.h>
    // (UINT8_MAX, INT16_C) and the format macros of <inttypes.h> (PRIu8, SCNx16).
    if (((name.starts_with("int") || name.starts_with("uint")) && name.ends_with("_t")) ||
        name == "size_t" || name == "ptrdiff_t" || name.starts_with("prog_") ||
        name.starts_with("pgm_"))
        return true;
    if ((name.starts_with("INT") || name.starts_with("UINT")) &&
        EndsWithAny(name, {"_MAX", "_MIN", "_C"}))
        return true;
    return (name.starts_with("PRI") || name.starts_with("SCN")) && name.size() > 3 &&
           std::string_view("diouxX").find(name[3]) != std::string_view::npos;
}

bool IsArrayName(std::string_view name)
{
    if (name.empty() || !IsLetter(name.front()) || !IsLetterOrDigit(name.back()))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_' ? name[i + 1] == '_' : !IsLetterOrDigit(c))
            return false;
    }
    return std::find(std::begin(kKeywords), std::end(kKeywords), name) == std::end(kKeywords) &&
           !IsHeaderName(name);
}

std::string ArrayNameForFile(std::string_view fileName)
{
    std::string_view stem = fileName.substr(fileName.find_last_of('/') + 1);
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
    if (name.empty())
        return "image";
    // Letters and digits with single '_' between them, starting with a letter: such a
    // name fails IsArrayName only as a keyword or a name the headers define.
    if (!IsLetter(name.front()) || !IsArrayName(name))
        name.insert(0, "image_");
    return name;
}

std::vector<std::string> DeclaredNames(std::string_view arrayName, bool table)
{
    std::string constant(arrayName);
    for (char& c : constant)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<std::string> names = {std::string(arrayName), constant + "_HEIGHT",
                                      constant + "_WIDTH"};
    if (table) {
        names.push_back(constant + "_FRAMES");
        names.push_back(std::string(arrayName) + "_delays");
    }
    return names;
}

std::vector<std::string> PointerTableNames(std::string_view tableName)
{
    std::string constant(tableName);
    for (char& c : constant)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string name(tableName);
    return {name, constant + "_COUNT", name + "_widths", name + "_heights"};
}
