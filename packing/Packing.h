#pragma once

// The fourth stage: the display's pixels into the bytes of a layout, and back.
#include "packing/DecodeSource.h"
#include "packing/Formats.h"
#include "packing/Layout.h"
#include "packing/PagePacking.h"
#include "packing/PictureBitmap.h"
#include "packing/PictureView.h"
