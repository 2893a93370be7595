#pragma once

#include "base/Exception.h"
#include "base/NextStep.h"
#include "driver/Pipeline.h"

#include <string>
#include <vector>

// What the converter says of a picture, naming it as a shell reads it back:
// "'my logo.png': Image height must be a multiple of 8".
std::string PictureMessageLine(const PictureMessage& message);

// Whose words a step is in: the converter's command line, or the CMake functions', which
// take the options in OPTIONS.
enum class StepWording { CommandLine, CMake };

// The wording the environment variable LCDPAGE_CALLER asks for ("cmake"), null or any
// other value the command line's.
StepWording StepWordingFor(const char* caller);

// "--threshold N or --dither METHOD makes any picture one-bit".
std::string StepText(const NextStep& step, StepWording wording);

// The step as a line of its own: "Save it again as a PNG or BMP file."
std::string StepSentence(const NextStep& step, StepWording wording);

// The message, and its step, if any, in brackets after it.
std::string ErrorText(const Exception& error, StepWording wording);

// The steps of the refusals, once each, in the order they first come.
std::vector<NextStep> RefusalSteps(const std::vector<PictureMessage>& refusals);
