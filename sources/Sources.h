#pragma once

// The first stage, the sources: picture files by kind (one registry of readers), fonts,
// a file's frames and tiles, and the text of C arrays read back.
#include "sources/arrays/SourceText.h"
#include "sources/font/CharacterSet.h"
#include "sources/font/Font.h"
#include "sources/items/PictureItems.h"
#include "sources/picture/LoadPicture.h"
#include "sources/picture/PictureFile.h"
