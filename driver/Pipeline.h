#pragma once

#include "base/NextStep.h"
#include "base/Picture.h"
#include "base/PictureSink.h"
#include "driver/Display.h"
#include "operations/Operations.h"
#include "output/Output.h"
#include "packing/Packing.h"
#include "pixels/Pixels.h"
#include "sources/Sources.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The converter's work, from picture files to the text and the preview, without the
// command line or the files it writes: sources give items (a picture, or a GIF's frames and
// a sheet's tiles), the operations make each item the display's, then each is made one-bit
// and checked, then written.

// One picture file and the array it becomes.
struct PictureInput {
    std::string file;
    // Must satisfy IsArrayName (output/Identifier.h).
    std::string arrayName;
};

// The display's pixels: one bit, or the levels of a grey or colour format.
struct PixelOptions {
    // mono: the one-bit step and the layouts; any other: the levels step and the format's
    // packing, its text of GenerateLevelSource.
    const PixelFormat* format = &kPixelFormats.front();
    PixelPacking packing;
    // Any format but mono: NAME_mask[] too.
    bool mask = false;
    // Any format but mono: what a translucent pixel is laid over.
    std::uint32_t background = Rgba(255, 255, 255);
    // The --for target's row for the format, whose text it is; null for none.
    const TargetFormat* target = nullptr;

    bool Mono() const { return format->byLayout; }
};

struct ConversionOptions {
    // With frames or tiles, each file is a table of items.
    ItemOptions items;
    // Applied to each item before it is made one-bit. A resize makes the picture grey: it
    // is made one-bit by --threshold 128 unless oneBit's rule says otherwise. For another
    // format they keep the colour (PictureOperations::colour).
    PictureOperations operations;
    OneBitOptions oneBit;
    // Other than mono, oneBit's rule (as LevelRule), invert and the page layout's padding
    // give the levels step's rule and invert; its threshold and padding are not used.
    PixelOptions pixels;
    // Its name is each item's arrayName.
    SourceOptions source;
    // Null for none.
    const Display* display = nullptr;
    // Each array run-length encoded (output/CompressedSource.h).
    bool compressRle = false;
    // Empty for none; else the name of a table of pointers to every array, with their
    // sizes, after them (GeneratePointerTable).
    std::string table;
    // What the whole run may hold at once: every picture decoded, moved and made one-bit,
    // the text's writers, the preview.
    MemoryBudget memory;
    // The preview of the first item is made too (PreviewPicture, PreviewFile): its memory
    // counts.
    bool preview = false;
};

// One array of the text: its pictures made one-bit and checked against the options.
struct ConvertedItem {
    // As given, for messages and the text's comment line.
    std::string file;
    std::string arrayName;
    // One bit per pixel (Picture::IsOneBit), a 1 bit black: the picture, or the items of
    // a table, all of one size.
    std::vector<Picture> pictures;
    // In a format other than mono, in place of pictures.
    std::vector<LevelPicture> levels;
    bool table = false;
    // A table of a GIF's frames: how long each frame shows, in milliseconds.
    std::vector<std::uint16_t> delays;
    // Before --pad.
    std::int32_t loadedHeight = 0;
};

// What is said of one picture: why it was refused, or what was done to it. text does not
// name the picture.
struct PictureMessage {
    std::string file;
    std::string text;
    // What would have made a refused picture convert.
    std::optional<NextStep> step = std::nullopt;
};

struct Conversion {
    // Empty when any picture was refused.
    std::vector<ConvertedItem> items;
    std::vector<PictureMessage> refusals;
};

// Loads, makes one-bit and checks every picture, in order; a picture whose header shows it
// unfit is refused before it is decoded. Every stage is checked against the memory budget
// before it allocates, counting what the pictures before it hold, and so are the text's
// writers and the preview, so that a run refused for memory has written nothing. Every
// refusal is collected, none thrown.
Conversion ConvertPictures(const std::vector<PictureInput>& inputs,
                           const ConversionOptions& options);

// Whether ConvertStreamed takes the run: one picture without operations, frames or tiles,
// compression, a table or a preview, in a layout that SourceBands writes.
bool StreamsConversion(const std::vector<PictureInput>& inputs, const ConversionOptions& options);

struct StreamedConversion {
    // The picture's refusal: what was written before it is of no use.
    std::optional<PictureMessage> refusal;
    // As ConversionNotes tells them.
    std::vector<PictureMessage> notes;
};

// The text that ConvertPictures and WriteSource give for the one picture of a run that
// StreamsConversion takes, handed to addLine as the picture is decoded: a band of pages (a
// page's rows in the rows and xbm layouts) at a time, made one-bit and let go, so that the
// one-bit picture is never held whole, unless an error diffusion or pixels given in any
// order need it whole. Checked against the budget as ConvertPictures checks it; a refusal
// found from the header comes before addLine is called, one found in the pixels later.
// What addLine throws goes to the caller.
StreamedConversion ConvertStreamed(const PictureInput& input, const ConversionOptions& options,
                                   const AddLineFunction& addLine);

// The text of the items: a block each, separated by an empty line, the include line only
// in the first, then the table of pointers to them if asked for. Returns what standard error tells
// of each array compressed.
std::vector<PictureMessage> WriteSource(const std::vector<ConvertedItem>& items,
                                        const ConversionOptions& options,
                                        const AddLineFunction& addLine);

enum class PreviewFormat { Pbm, Png };

// The picture to look at: an item's picture, or a table's items side by side, eight on a
// line, then the next line below; one-bit, or the levels expanded (LevelPreview).
Picture PreviewPicture(const ConvertedItem& item);

// A one-bit picture as a file to look at, 1 bits black; a picture of levels' preview
// as a PNG.
std::vector<std::uint8_t> PreviewFile(const Picture& picture, PreviewFormat format);

// What standard error tells of a successful run: each item padded.
std::vector<PictureMessage> ConversionNotes(const std::vector<ConvertedItem>& items);
