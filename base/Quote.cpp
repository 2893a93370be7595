#include "base/Quote.h"

#include <cstdint>

namespace {

bool IsBare(char c, bool first)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '@':
    case '_':
        return true;
    case '#':
    case '~':
        return !first;
    default:
        return false;
    }
}

// The length of the UTF-8 sequence that starts text, and its code point; 0 when the
// first byte starts no valid sequence.
std::size_t DecodeUtf8(std::string_view text, std::uint32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool IsControl(std::uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

void AppendEscape(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '\a':
        out += "\\a";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\v':
        out += "\\v";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        out += '\\';
        out += static_cast<char>('0' + (byte >> 6));
        out += static_cast<char>('0' + (byte >> 3 & 7));
        out += static_cast<char>('0' + (byte & 7));
    }
}

} // namespace

std::string Quote(std::string_view text, Quoting quoting)
{
    // Where the text so far stands: in '...', in $'...' or outside both.
    enum class Part { Outside, Quoted, Escaped };
    Part part = Part::Outside;
    const auto enter = [&](std::string& out, Part wanted) {
        if (part == wanted)
            return;
        if (part != Part::Outside)
            out += '\'';
        if (wanted == Part::Quoted)
            out += '\'';
        else if (wanted == Part::Escaped)
            out += "$'";
        part = wanted;
    };

    bool bare = quoting == Quoting::WhenNeeded && !text.empty();
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = DecodeUtf8(text.substr(at), code);
        if (length == 0 || IsControl(code)) {
            enter(out, Part::Escaped);
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i)
                AppendEscape(out, static_cast<unsigned char>(text[at + i]));
            at += length == 0 ? 1 : length;
            bare = false;
            continue;
        }
        if (text[at] == '\'') {
            enter(out, Part::Outside);
            out += "\\'";
        } else {
            enter(out, Part::Quoted);
            out.append(text.substr(at, length));
        }
        bare = bare && (length > 1 || IsBare(text[at], at == 0));
        at += length;
    }
    if (bare)
        return std::string(text);
    if (text.empty())
        return "''";
    enter(out, Part::Outside);
    return out;
}
