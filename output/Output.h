#pragma once

// The fifth stage: the bytes as C text in a style or for a target, compressed or not; the
// fonts' texts; the preview file; the decoder header.
#include "output/AvrSource.h"
#include "output/CompressedSource.h"
#include "output/DecoderHeader.h"
#include "output/FontSource.h"
#include "output/Identifier.h"
#include "output/LevelSource.h"
#include "output/LvglSource.h"
#include "output/PictureWriter.h"
#include "output/Style.h"
#include "output/Target.h"
