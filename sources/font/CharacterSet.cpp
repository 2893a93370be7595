/*
 * Builds a CharacterSet from a list of code points or from UTF-8 text, and turns code points back
 * into text for messages. ParseCharacterSet and CharactersOfText both gather code points as they
 * come, repeats included, and hand them to Finish, which gives the set its sorted, each-once form.
 * Only after that is the size held against kMostCharacters, so repeats don't count towards the
 * limit. Bad input leaves by an Exception, never as a partial set.
 */
#include "sources/font/CharacterSet.h"

#include "base/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

// A decimal or 0x hexadecimal code point; false for anything else, or past U+10FFFF.
bool ParseCode(std::string_view text, char32_t& code)
{
    unsigned base = 10;
    // A bare "0x" is too short to count as a prefix, so it is read as decimal and refused at its
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Refuses the empty pieces that "1,,2", a trailing comma, "-5" and "5-" leave.
    if (text.empty())
        return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * base + digit;
        // Checked after every digit, so value stays small enough that no number of digits can
        // overflow it.
        if (value > kLastCodePoint)
            return false;
    }
    code = static_cast<char32_t>(value);
    return true;
}

void Finish(CharacterSet& set)
{
    // std::unique drops only equal neighbours, so the sort has to come first.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
}

std::string TooMany()
{
    return "more than " + std::to_string(kMostCharacters) + " characters";
}

} // namespace

CharacterSet ParseCharacterSet(std::string_view text)
{
    CharacterSet set;
    std::uint64_t given = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        char32_t first = 0;
        char32_t last = 0;
        // A single number is parsed into both ends and becomes a range of one. The split is at the
        // first dash, so "1-2-3" leaves "2-3" as the upper end, which ParseCode refuses.
        const bool valid = dash == std::string_view::npos
                               ? ParseCode(item, first) && ParseCode(item, last)
                               : ParseCode(item.substr(0, dash), first) &&
                                     ParseCode(item.substr(dash + 1), last) && first <= last;
        if (!valid)
            throw Exception("invalid character set item \"" + std::string(item) +
                            "\" (N or N-M, each a code point up to 0x10FFFF in decimal or 0x "
                            "hexadecimal)");
        // Counted before the range is expanded, so that 0-0x10FFFF costs nothing.
        given += last - first + 1;
        // Twice the limit leaves room for overlapping items while bounding the memory:
        // "0-65535,0-65535" gives 131072, passes, and shrinks to 65536 in Finish. One more item is
        // refused here even if it repeats a character.
        if (given > kMostCharacters * 2)
            throw Exception("character set of " + TooMany());
        for (char32_t code = first; code <= last; ++code)
            set.push_back(code);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    Finish(set);
    if (set.size() > kMostCharacters)
        throw Exception("character set of " + TooMany());
    return set;
}

std::u32string DecodeUtf8(std::string_view text, std::string_view what)
{
    std::u32string codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks bytes that cannot start a character: continuation bytes, 0xC0 and 0xC1,
        // and 0xF5 upwards.
        std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
        // The mask keeps the lead byte's payload bits. For E2 82 AC it leaves 2, and the loop
        // makes that 0x82, then 0x20AC.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        // A sequence that the end of the text cuts short fails here, before the loop could read
        // past it.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
                !(code >= 0xD800 && code <= 0xDFFF) && code <= kLastCodePoint;
        if (!valid)
            throw Exception(std::string(what) + " is not UTF-8 text (at byte " + std::to_string(i) +
                            ")");
        codes.push_back(code);
        i += length;
    }
    return codes;
}

CharacterSet CharactersOfText(std::string_view text, std::string_view name)
{
    std::u32string codes = DecodeUtf8(text, name);
    // A byte order mark that an editor put first is not one of the firmware's characters.
    if (!codes.empty() && codes.front() == U'\uFEFF')
        codes.erase(codes.begin());
    CharacterSet set;
    // Other control characters, such as a tab, stay in the set.
    for (const char32_t code : codes)
        if (code != U'\n' && code != U'\r')
            set.push_back(code);
    Finish(set);
    // Text of nothing but line breaks ends here too.
    if (set.empty())
        throw Exception(std::string(name) + " holds no characters");
    if (set.size() > kMostCharacters)
        throw Exception(std::string(name) + " holds " + TooMany());
    return set;
}

std::string CodePointName(char32_t code)
{
    // Room for "U+", the eight digits a 32-bit value can take, and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

std::string CodePointList(const std::vector<char32_t>& codes)
{
    constexpr std::size_t kNamed = 10;
    std::string list;
    for (std::size_t i = 0; i < codes.size() && i < kNamed; ++i) {
        if (i > 0)
            list += ", ";
        list += CodePointName(codes[i]);
    }
    // Twelve codes give ten names and " and 2 more".
    if (codes.size() > kNamed)
        list += " and " + std::to_string(codes.size() - kNamed) + " more";
    return list;
}
