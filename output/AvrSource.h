#pragma once

#include "output/Style.h"
#include "packing/Packing.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The packing, and the text around the bytes. With a RAM width, _WIDTH is the RAM width.
struct SourceOptions : Packing {
    SourceStyle style = SourceStyle::Classic;
    // The array's name; the size constants are its upper-case form with _HEIGHT and
    // _WIDTH. Must satisfy IsArrayName (output/Identifier.h).
    std::string name = "image";
    // False for every picture but the first of several in one text.
    bool includeLine = true;
    // Before the array line, a comment line per pixel row: '#' a 1 bit, '.' a 0 bit.
    bool art = false;
    // Of a format other than mono: a comment line after the format's, how a library must be
    // set for the bytes; empty for none.
    std::string_view note{};
};

using AddLineFunction = std::function<void(const std::string& line)>;

// An array's bytes run-length coded (base/Rle.h, output/CompressedSource.h) before its text
// is written. The text then has, after the block's constants, "#define NAME_SIZE n", the
// bytes before compression, and "#define NAME_COMPRESSED 1", and the array holds the code,
// 16 bytes a line. An array that the code would make larger is written as it was, with
// "#define NAME_COMPRESSED 0". Of a table of items (NAME[NAME_FRAMES][B]) each item is
// coded on its own and NAME_SIZE counts them all: NAME[] holds the codes one after the
// other and NAME_offsets[NAME_FRAMES + 1] where each starts, then where the last one ends.
struct ArrayCode {
    // Every item's bytes before compression.
    std::size_t size = 0;
    // Each item's code.
    std::vector<std::vector<std::uint8_t>> codes;

    std::size_t CodeSize() const;
    bool Compressed() const { return CodeSize() <= size; }
};

// Refuses, with an Exception, a picture that the options cannot take: see
// CheckPicture (only its monochrome check for Rows and Xbm), and a picture wider
// than ramWidth - offset.
void CheckSource(const PictureBitmap& bitmap, const SourceOptions& options);

// Checks the picture (see CheckSource), then hands the C source lines, without
// terminators, to addLine one at a time as each is made. A refused picture
// throws before addLine is called.
// With code, the array holds the code as ArrayCode tells.
void GenerateSource(const PictureBitmap& bitmap, std::string_view fileName,
                    const AddLineFunction& addLine, const SourceOptions& options = {},
                    const ArrayCode* code = nullptr);

// Whether SourceBands writes a picture's text in the options' layout: pages without chips,
// rows and xbm, without art.
bool StreamsSource(const SourceOptions& options);

// The text that GenerateSource writes, line for line, of a picture given a band at a time,
// for a picture that is never held whole: the header lines at once, then each band's data
// lines as it comes, then the end. A band is a whole number of pages (rows for the rows and
// xbm layouts), the bands top first and together the picture's rows.
class SourceBands {
public:
    // Checks the picture as GenerateSource does from form, whose pixels are not read, and
    // writes the header lines; throws before addLine is called.
    SourceBands(const PictureBitmap& form, std::string_view fileName, AddLineFunction addLine,
                const SourceOptions& options);
    void Band(const PictureBitmap& band);
    // After the last band.
    void Finish();

private:
    AddLineFunction addLine_;
    SourceOptions options_;
    std::int32_t width_ = 0;
    std::size_t linesLeft_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::string line_;
};

// Several pictures of one size as one array of items, NAME[NAME_FRAMES][B], B the bytes
// of one item: the header lines of the first, "#define NAME_FRAMES N", the array line,
// then each item's data lines between a line "{" and a line "}," ("}" for the last);
// with art, each item's rows come before its "{". Delays, when given, follow as
// NAME_delays[], one uint16_t each on one line. Each item is checked as GenerateSource
// checks its picture, all before addLine is called.
void GenerateTableSource(std::span<const PictureBitmap* const> items,
                         std::span<const std::uint16_t> delays, std::string_view fileName,
                         const AddLineFunction& addLine, const SourceOptions& options,
                         const ArrayCode* code = nullptr);

// After a table's array: the offsets of its items' codes (ArrayCode), and NAME_delays[] of
// a GIF's frames, one uint16_t each on one line (none when delays is empty).
void WriteCodeOffsets(const ArrayCode& code, const SourceOptions& options,
                      const AddLineFunction& addLine);
void WriteDelays(std::span<const std::uint16_t> delays, const SourceOptions& options,
                 const AddLineFunction& addLine);

// The part of a file name after its last '/', as the comment line
// shows it: control characters, and the Unicode characters a text view may break
// a line at (U+0085, U+2028, U+2029, U+FDD0, U+FDD1, in UTF-8), become '?' so that
// the name cannot end the line; so does each byte that is not part of a valid
// UTF-8 character (a Latin-1 name), so that the text is UTF-8 wherever it is shown.
std::string FileNamePart(std::string_view fileName);

// The upper-case form of an array name, which its constants begin with.
std::string ConstantName(std::string_view name);

// What an array holds: Bytes is the pictures' unsigned char, the others the <stdint.h>
// types (the classic style's prog_uchar, prog_uint16_t and prog_uint32_t), and BytePointer
// a table's constant pointers to pictures (Uint16Pointer to pictures of uint16_t values),
// which the classic style declares as progmem does.
enum class ArrayType { Bytes, Uint8, Uint16, Uint32, BytePointer, Uint16Pointer };

// The line that opens an array of that style, up to its "{"; dimensions follow the name
// ("[]" for one picture).
std::string ArrayLine(SourceStyle style, std::string_view name, ArrayType type = ArrayType::Bytes,
                      std::string_view dimensions = "[]");

// The bytes as one data line, "0x0F, 0xA0", then a ',' when more lines follow.
std::string DataLine(std::span<const std::uint8_t> bytes, bool trailingComma);

// One array that a table of pointers points at: a picture, or a table of items whose
// first item it points at.
struct PointedArray {
    std::string name;
    bool items = false;
};

// After the arrays it points at: "#define NAME_COUNT n", NAME[NAME_COUNT] of pointers to
// each array's first element (pointer, BytePointer or Uint16Pointer), then NAME_widths[]
// and NAME_heights[] of uint16_t holding each array's NAME_WIDTH and NAME_HEIGHT. name
// must satisfy IsArrayName.
void GeneratePointerTable(std::span<const PointedArray> arrays, std::string_view name,
                          SourceStyle style, const AddLineFunction& addLine,
                          ArrayType pointer = ArrayType::BytePointer);

// A comment line per pixel row: '#' a 1 bit, '.' a 0 bit.
void WriteArt(const PictureBitmap& bitmap, const AddLineFunction& addLine);
