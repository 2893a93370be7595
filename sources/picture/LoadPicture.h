#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"
#include "sources/picture/PictureHeader.h"

#include <memory>
#include <string>

// Loads a picture file with the reader its extension names, in any case (.bmp, .ico,
// .emf, .wmf, .png, .jpg, .jpeg, .pbm, .pgm, .ppm, .pnm, .xbm, .gif), within the default memory
// budget; "-" (kStandardInputName) is standard input, its kind told by its first bytes.
// Throws Exception "<fileName>: <what is wrong>".
Picture LoadPicture(const std::string& fileName);

// The same in two steps, for a caller that may refuse a picture by its header: opening
// reads the file's header and checks it; Decode then decodes the pixels. A BMP, PNG,
// JPEG or PNM file is read piece by piece as it is decoded; an icon or a metafile whole,
// and an XBM file, whose header its first bytes may not hold, whole on opening; so is a
// GIF, within the budget.
class PictureLoader {
public:
    explicit PictureLoader(const std::string& fileName, MemoryBudget budget = {});
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;
    ~PictureLoader();

    const PictureHeader& Header() const { return header_; }
    // Once only, either one; the file is closed and its bytes let go afterwards.
    // The picture whole, in the form its reader stores it.
    Picture Decode();
    // The pixels into the sink as they are decoded, the sink's memory and the reader's
    // counted against the budget before decoding.
    void Decode(PictureSink& sink);

private:
    Picture ReadWhole();

    struct State;
    std::unique_ptr<State> state_;
    PictureHeader header_;
};
