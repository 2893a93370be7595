#pragma once

#include <string>
#include <string_view>
#include <vector>

// The characters a font is converted for, as Unicode code points: sorted, each once.
using CharacterSet = std::vector<char32_t>;

// The most characters one font may hold.
constexpr std::size_t kMostCharacters = 65536;

// A comma-separated list of items N or N-M, each number decimal or 0x hexadecimal:
// "32-126,0xB0,0x2022". Throws Exception naming the first bad item, and for a set of more
// than kMostCharacters.
CharacterSet ParseCharacterSet(std::string_view text);

// Every character of UTF-8 text but CR, LF and a byte order mark at its start. Throws Exception for
// text that is not UTF-8 (naming where), for no characters at all and for too many. name is the
// text's file, for messages.
CharacterSet CharactersOfText(std::string_view text, std::string_view name);

// The characters of s, decoded as UTF-8 for --sample; Exception if it is not UTF-8.
std::u32string DecodeUtf8(std::string_view text, std::string_view what);

// "U+00E9", "U+1F600".
std::string CodePointName(char32_t code);

// Up to ten of the characters by CodePointName, then " and N more".
std::string CodePointList(const std::vector<char32_t>& codes);
