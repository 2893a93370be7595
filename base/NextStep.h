#pragma once

#include <string>
#include <vector>

// What a person does about a refusal whose remedy is not plain from its message. Each
// surface words it for itself (cli/Messages.h, web/page.js): the converter names its
// options, the page its controls, the CMake functions their arguments; the window, whose
// texts are fixed, says none.
struct NextStep {
    // Any one of them, each as the converter's command line writes it, with a placeholder
    // that starts with a capital ("--threshold N", "--canvas WxH") or a value as it is
    // typed ("--fit display"). None for a step that is no option.
    std::vector<std::string> options;
    // The rest of the sentence after the options ("makes any picture one-bit"), or the
    // whole step when there are none ("rename one of the files").
    std::string effect;

    bool operator==(const NextStep&) const = default;
};

// Every step the converter tells of, in one place.
inline const NextStep kOneBitStep{{"--threshold N", "--dither METHOD"},
                                  "makes any picture one-bit"};
inline const NextStep kPadStep{{"--pad"}, "adds white rows at the bottom up to a multiple of 8"};
inline const NextStep kMemoryStep{{"--max-memory MB"}, "raises the limit"};
inline const NextStep kFitPanelStep{{"--fit display", "--crop X,Y,W,H"},
                                    "makes the picture fit the panel"};
inline const NextStep kTileStep{{"--crop X,Y,W,H", "--canvas WxH"},
                                "makes the picture a whole number of tiles"};
inline const NextStep kFontSizeStep{{"--size PX"}, "gives it in pixels per em"};
inline const NextStep kBitmapSizeStep{{"--size PX"}, "chooses one of them"};
inline const NextStep kSkipMissingStep{{"--skip-missing"}, "leaves them out"};
inline const NextStep kOtherCharactersStep{{"--chars SET"}, "chooses characters it has"};
inline const NextStep kCellsFormatStep{{"--font-format cells"}, "has no such limit"};
inline const NextStep kSampleStep{{"--chars SET"}, "takes them in where the font has them"};
inline const NextStep kArrayNameStep{{"--name NAME"}, "names the arrays"};
inline const NextStep kRenameStep{{}, "rename one of the files"};
inline const NextStep kTableNameStep{{"--table NAME"}, "of another name keeps them apart"};
inline const NextStep kResaveStep{{}, "save it again as a PNG or BMP file"};
