#pragma once

#include "picture/Picture.h"
#include "picture/PictureHeader.h"

#include <memory>
#include <string>

// Loads a picture file with the reader its extension names, in any case (.bmp, .ico,
// .emf, .wmf, .png, .jpg, .jpeg, .pbm, .pgm, .ppm, .pnm, .xbm); "-" (kStandardInputName) is
// standard input, its kind told by its first bytes. Throws Exception "<fileName>: <what
// is wrong>".
Picture LoadPicture(const std::string& fileName);

// The same in two steps, for a caller that may refuse a picture by its header: opening
// reads the file's first bytes and checks its header; Decode then reads the rest in one
// read and decodes it. A JPEG, PNM or XBM file, whose header its first bytes may not
// hold, is decoded whole on opening.
class PictureLoader {
public:
    explicit PictureLoader(const std::string& fileName);
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;
    ~PictureLoader();

    const PictureHeader& Header() const { return header_; }
    // Once only; the file is closed and its bytes let go afterwards.
    Picture Decode();

private:
    struct State;
    std::unique_ptr<State> state_;
    PictureHeader header_;
};
