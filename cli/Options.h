#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where an option shows besides the converter's command line, each a flag.
enum OptionFront : unsigned {
    // A control of web/index.html named after the long option.
    kOnWebPage = 1,
    // Taken in OPTIONS by lcdpage_add_pictures(), which refuses the others.
    kInPicturesFunction = 2,
    // Taken in OPTIONS by lcdpage_add_font(), which refuses the others.
    kInFontFunction = 4,
};

// The part of --help that lists an option.
enum class OptionGroup { Pictures, Fonts, Program };

enum class OptionValue {
    None,
    Text,
    // A file name, never empty.
    File,
};

struct OptionState;
class OptionArgument;

// One option of lcdpage-convert, declared once: the command line, --help, the man page,
// the web page and the CMake functions are read off or checked against it.
struct OptionRow {
    std::string_view name{};
    // "" for none.
    std::string_view shortName{};
    OptionValue value = OptionValue::None;
    // What --help calls the value.
    std::string_view metavariable{};
    OptionGroup group = OptionGroup::Pictures;
    // The help's lines after the column of the options, joined by '\n'.
    std::string_view help{};
    // The names the value takes, or nullptr for a value of another kind.
    std::vector<std::string_view> (*choices)() = nullptr;
    // "" where the help says what its absence means.
    std::string_view defaultValue{};
    // Options, joined by ' ', that must be given with it.
    std::string_view needs{};
    // Options, joined by ' ', that cannot be given with it, the first given refused.
    std::string_view conflicts{};
    unsigned fronts = 0;
    // Given a second time, it is refused.
    bool once = false;
    // It loads pictures or changes their pixels, which a decoded array has already.
    bool pixels = false;
    void (*set)(OptionState& state, OptionArgument& argument) = nullptr;
};

std::span<const OptionRow> OptionTable();

// The row of a long or short option, nullptr for none.
const OptionRow* FindOption(std::string_view option);

// "a b" gives a and b.
std::vector<std::string_view> OptionNames(std::string_view joined);
