#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What C source says of its byte arrays, as far as reading a picture back needs: each
// array of numbers, where its numbers stand in the text, and the numeric constants that
// #define gives. The text need not be one the converter wrote.

struct SourceArray {
    std::string name;
    // Every number, item after item; of an array of uint16_t, the low byte of each.
    std::vector<std::uint8_t> bytes;
    // 2 for an array declared of uint16_t (or prog_uint16_t), which takes numbers up to
    // 65535, and then values holds them and byteRefusal, if a number is more than 255,
    // says so as a reading of bytes would ("line N: ..."); else 1.
    int elementBytes = 1;
    std::vector<std::uint16_t> values;
    std::string byteRefusal;
    // The inner lists of a two-dimensional array, or the whole array as one item.
    struct Item {
        std::size_t count = 0;
        // How many of its numbers each text line holds, line after line.
        std::vector<std::size_t> lineLengths;
        // An inner list's pixel rows, drawn before its '{' as before a declaration.
        std::vector<std::string> art;
    };
    std::vector<Item> items;
    bool twoDimensional = false;
    // The comment lines right before the declaration that draw pixel rows: "// #..#",
    // '#' a 1 bit; the text after "// " of each.
    std::vector<std::string> art;
    // The picture size that the comments right before the declaration state, with
    // nothing but space between them and it, as other tools write it ("// 16x8",
    // "// 'logo', 128x64px", "/* 16 x 8 pixels */"), and the line where the comment
    // starts; of several, the last counts.
    struct StatedSize {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::size_t line = 0;
    };
    std::optional<StatedSize> sizeComment;
    // Why its numbers cannot be read ("line N: ..."), or empty.
    std::string refusal;
};

struct SourceText {
    // In the order of the text.
    std::vector<SourceArray> arrays;
    // "#define NAME NUMBER" lines.
    std::map<std::string, std::int64_t, std::less<>> constants;
};

// Reads the arrays initialised with numbers: hexadecimal, decimal, octal and 0b binary
// literals, each 0 to 255 (to 65535 in an array of uint16_t), with comments and casts such as
// (uint8_t) anywhere between them and any qualifiers before the '='. Declarations of anything else
// are passed over. An array it cannot read keeps the reason; a comment or quoted text that never
// ends throws Exception "line N: <what is wrong>".
SourceText ReadSourceText(std::string_view text);

// The most that ReadSourceText holds for the text, beside the text itself, counted from the
// text's characters before it is read: its numbers, lists, lines, pixel rows and
// declarations.
std::uint64_t SourceTextBytes(std::string_view text);
