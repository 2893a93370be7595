#pragma once

// The third stage: from a picture's samples to the display's pixels, one-bit or levels.
#include "pixels/Levels.h"
#include "pixels/OneBit.h"
