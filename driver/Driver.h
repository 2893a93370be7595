#pragma once

#include "driver/Decode.h"
#include "driver/FontConversion.h"
#include "driver/Pipeline.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The one way into the converter's stages for every front-end but the window, which keeps
// its own path: a configuration in, the text and the preview out through RunOutput, what
// was refused or noticed in the report.

// What one run converts: pictures, a font, or the array of a C file read back.
struct Configuration {
    // Set for a font, and then there are no pictures.
    std::optional<FontJob> font;
    // Without a font and without decodeFile, in the order given; none writes nothing.
    std::vector<PictureInput> pictures;
    ConversionOptions conversion;
    // Not empty: the C source file whose array is read back, and how; the output is then
    // the picture as a file in previewFormat.
    std::string decodeFile;
    DecodeOptions decode;
    // A preview file is made for RunOutput::Finish: of the first picture, or of the font.
    bool makePreview = false;
    PreviewFormat previewFormat = PreviewFormat::Pbm;
    // The report keeps the pictures a front-end shows: the items, the font's preview, the
    // picture read back.
    bool keepPictures = false;
};

// Where a front-end takes the run's output: files, or the page's strings.
class RunOutput {
public:
    virtual ~RunOutput() = default;
    // Whether the text of one picture may go out as it is decoded: only where a refusal
    // found later in its pixels still leaves nothing behind. Asked once, before any line.
    virtual bool TakesTextAsItComes() = 0;
    virtual void AddLine(const std::string& line) = 0;
    // Bytes as they are, for a file that is not text: the picture read back.
    virtual void AddBytes(std::span<const std::uint8_t> bytes) = 0;
    // Everything is handed over: previewFile, when not null, goes in place with the text.
    virtual void Finish(const std::vector<std::uint8_t>* previewFile) = 0;
};

struct RunReport {
    // Not empty when any picture was refused: then Finish was not called.
    std::vector<PictureMessage> refusals;
    // What a successful run tells besides its output.
    std::vector<PictureMessage> notes;
    // With keepPictures: the converted items, or the one picture of a font or read back.
    std::vector<ConvertedItem> items;
    std::optional<Picture> picture;
    // The font's array name, for its preview.
    std::string pictureName;
};

// Runs the stages the configuration asks for. A refusal of one of several pictures is
// reported, any other failure throws Exception; either way nothing is finished.
RunReport Run(const Configuration& configuration, RunOutput& output);
