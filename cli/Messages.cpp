#include "cli/Messages.h"

#include "base/Quote.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// A CMake function passes its OPTIONS to the converter as they are.
std::string OptionText(const std::string& option, StepWording wording)
{
    return wording == StepWording::CMake ? "OPTIONS " + option : option;
}

} // namespace

std::string PictureMessageLine(const PictureMessage& message)
{
    return Quote(message.file) + ": " + message.text;
}

StepWording StepWordingFor(const char* caller)
{
    return caller != nullptr && std::strcmp(caller, "cmake") == 0 ? StepWording::CMake
                                                                  : StepWording::CommandLine;
}

std::string StepText(const NextStep& step, StepWording wording)
{
    std::string text;
    for (const std::string& option : step.options)
        text += (text.empty() ? "" : " or ") + OptionText(option, wording);
    return text + (text.empty() ? "" : " ") + step.effect;
}

std::string StepSentence(const NextStep& step, StepWording wording)
{
    std::string text = StepText(step, wording) + ".";
    // A step of no option is a sentence of its own: "Rename one of the files."
    if (step.options.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string ErrorText(const Exception& error, StepWording wording)
{
    if (!error.Step())
        return error.Message();
    return error.Message() + " (" + StepText(*error.Step(), wording) + ")";
}

std::vector<NextStep> RefusalSteps(const std::vector<PictureMessage>& refusals)
{
    std::vector<NextStep> steps;
    for (const PictureMessage& refusal : refusals)
        if (refusal.step && std::find(steps.begin(), steps.end(), *refusal.step) == steps.end())
            steps.push_back(*refusal.step);
    return steps;
}
