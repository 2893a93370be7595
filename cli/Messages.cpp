#include "cli/Messages.h"

#include "base/Quote.h"

#include <algorithm>

std::string PictureMessageLine(const PictureMessage& message)
{
    return Quote(message.file) + ": " + message.text;
}

std::vector<std::string_view> RefusalHints(const std::vector<PictureMessage>& refusals)
{
    struct Hint {
        RefusalHint hint;
        std::string_view text;
    };
    constexpr Hint kHints[] = {
        {RefusalHint::OneBit, "--threshold N or --dither METHOD makes any picture one-bit."},
        {RefusalHint::Pad, "--pad adds white rows at the bottom up to a multiple of 8."},
    };
    std::vector<std::string_view> hints;
    for (const Hint& hint : kHints)
        if (std::any_of(refusals.begin(), refusals.end(), [&hint](const PictureMessage& refusal) {
                return refusal.hint == hint.hint;
            }))
            hints.push_back(hint.text);
    return hints;
}
