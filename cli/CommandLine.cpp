#include "cli/CommandLine.h"

#include "base/Exception.h"
#include "base/Named.h"
#include "base/Quote.h"
#include "output/Output.h"
#include "sources/Sources.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <optional>
#include <utility>

namespace {

// The --help text around the options of each group.
struct UsageGroup {
    OptionGroup group;
    std::string_view before;
    std::string_view after;
};

constexpr UsageGroup kUsageGroups[] = {
    {OptionGroup::Pictures,
     "Usage: lcdpage-convert [OPTIONS] PICTURE...\n"
     "  or:  lcdpage-convert [OPTIONS] --font FILE\n"
     "Writes a one-bit picture as C source for a graphic LCD on an AVR\n"
     "microcontroller: bands of 8 rows, one byte per column, the top row in bit 0,\n"
     "black as 1. Any other picture is made one-bit with --threshold or --dither.\n"
     "PICTURE is a .bmp, .ico, .emf, .wmf, .png, .jpg, .jpeg, .pbm, .pgm, .ppm,\n"
     ".pnm, .xbm or .gif file; - reads one from standard input, its kind told by\n"
     "its first bytes.\n"
     "       lcdpage-convert --decode SOURCE -o PICTURE [OPTIONS]\n"
     "Reads an array of C source back into a picture (.pbm or .png).\n"
     "\n"
     "Options:",
     ""},
    {OptionGroup::Fonts,
     "\n"
     "Fonts (--font FILE, a TrueType, OpenType, BDF or PCF file, and no PICTURE):",
     "  With --font, --threshold N renders antialiased glyphs and keeps a pixel\n"
     "  of ink above 255 - N; --invert, --name, --style, --layout, --art, --crlf,\n"
     "  -o and --preview work as for pictures; --for adafruit-gfx is --font-format\n"
     "  gfx, --for u8g2 --font-format u8g2. FILE - is standard input.\n"
     ""},
    {OptionGroup::Program, "",
     "\n"
     "Several pictures give one text with a block per picture, each array named\n"
     "after its file: my-logo.png gives my_logo. If any picture is refused, nothing\n"
     "is written.\n"
     "\n"
     "With --frames or --tile, each file gives one array NAME[NAME_FRAMES][BYTES] of\n"
     "equal items, and a GIF's NAME_delays[] in milliseconds. Crop, rotate, flip,\n"
     "resize or fit, and canvas apply in that order to each item.\n"
     "\n"
     "Exit status: 0 on success, 1 when a picture cannot be loaded or converted or the\n"
     "output cannot be written, 2 for a usage error."},
};

// One of a table of named things, or an Exception naming them all: "unknown WHAT 'x' (a, b
// or c)".
template <typename Named>
const Named& ParseNamed(const std::string& text, std::string_view what,
                        std::span<const Named> items)
{
    if (const Named* item = FindByName(items, text))
        return *item;
    throw Exception("unknown " + std::string(what) + " " + Quote(text, Quoting::Always) + " (" +
                    NameList(items) + ")");
}

template <typename Value> struct Choice {
    std::string_view name;
    Value value;
};

template <typename Value, std::size_t count>
Value ParseChoice(const std::string& text, std::string_view what,
                  const Choice<Value> (&choices)[count])
{
    return ParseNamed(text, what, std::span<const Choice<Value>>(choices)).value;
}

// Today's avr-gcc and Arduino cores compile it as it is written; the window keeps the
// classic text, which needs a shim for prog_uchar.
constexpr SourceStyle kDefaultStyle = SourceStyle::Progmem;
constexpr Choice<OneBitRule> kDithers[] = {{"floyd-steinberg", OneBitRule::FloydSteinberg},
                                           {"atkinson", OneBitRule::Atkinson},
                                           {"ordered", OneBitRule::Ordered}};
constexpr Choice<FontFormat> kFontFormats[] = {
    {"cells", FontFormat::Cells}, {"gfx", FontFormat::Gfx}, {"u8g2", FontFormat::U8g2}};
std::string_view FontFormatName(FontFormat format)
{
    return std::find_if(
               std::begin(kFontFormats), std::end(kFontFormats),
               [format](const Choice<FontFormat>& choice) { return choice.value == format; })
        ->name;
}
constexpr Choice<Flip> kFlips[] = {{"horizontal", Flip::Horizontal}, {"vertical", Flip::Vertical}};
constexpr Choice<Background> kBackgrounds[] = {{"white", Background::White},
                                               {"black", Background::Black}};

// Wider than any picture that loads, and small enough that a band of that many bytes
// costs nothing.
constexpr std::int32_t kLargestWidth = 65536;
// The largest picture side the readers take, and the largest an operation or a decoded
// array makes.
constexpr std::int32_t kMaxSide = kMaxPictureSide;

// Decimal digits only, no more than largest has, so that std::stoi cannot overflow.
std::int32_t ParseNumber(const std::string& text, std::string_view what, std::int32_t smallest,
                         std::int32_t largest)
{
    assert(smallest >= 0);
    const bool digits =
        !text.empty() && text.size() <= std::to_string(largest).size() &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::int32_t value = digits ? std::stoi(text) : -1;
    if (value < smallest || value > largest)
        throw Exception("invalid " + std::string(what) + " " + Quote(text, Quoting::Always) +
                        " (a whole number from " + std::to_string(smallest) + " to " +
                        std::to_string(largest) + ")");
    return value;
}

// what: "preview file", as the message names the file.
PreviewFormat ParsePictureName(const std::string& fileName, std::string_view what)
{
    const std::size_t dot = fileName.rfind('.');
    std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "pbm")
        return PreviewFormat::Pbm;
    if (extension == "png")
        return PreviewFormat::Png;
    throw Exception(std::string(what) + " " + Quote(fileName, Quoting::Always) +
                    " must end in .pbm or .png");
}

// "WxH", each side 1 to the largest picture side; otherChoices: what else the option
// takes, as the message lists it (", or display").
PictureSize ParseSize(const std::string& text, std::string_view what,
                      std::string_view otherChoices = "")
{
    const std::size_t cross = text.find('x');
    const auto side = [&](const std::string& part) {
        const bool digits =
            !part.empty() && part.size() <= 5 &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int value = digits ? std::stoi(part) : 0;
        if (value < 1 || value > kMaxSide)
            throw Exception("invalid " + std::string(what) + " " + Quote(text, Quoting::Always) +
                            " (WxH, each from 1 to " + std::to_string(kMaxSide) +
                            std::string(otherChoices) + ")");
        return value;
    };
    if (cross == std::string::npos)
        side("");
    return {side(text.substr(0, cross)), side(text.substr(cross + 1))};
}

CropArea ParseCrop(const std::string& text)
{
    std::vector<std::int32_t> values;
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? text.find(',', at) : text.size();
        const std::string part =
            comma == std::string::npos ? std::string() : text.substr(at, comma - at);
        const bool digits =
            !part.empty() && part.size() <= 5 &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int value = digits ? std::stoi(part) : -1;
        if (value < (i < 2 ? 0 : 1) || value > kMaxSide || comma == std::string::npos)
            throw Exception("invalid crop area " + Quote(text, Quoting::Always) +
                            " (X,Y,W,H: from column X and row Y, from 0, W x H pixels, from 1; "
                            "each at most " +
                            std::to_string(kMaxSide) + ")");
        values.push_back(value);
        at = comma + 1;
    }
    return {values[0], values[1], values[2], values[3]};
}

int ParseRotation(const std::string& text)
{
    if (text == "90" || text == "180" || text == "270")
        return std::stoi(text);
    throw Exception("invalid rotation " + Quote(text, Quoting::Always) + " (90, 180 or 270)");
}

// A name the text declares; --decode takes any array's name.
void CheckArrayName(const std::string& name)
{
    if (IsHeaderName(name))
        throw Exception("invalid name " + Quote(name, Quoting::Always) +
                        ": the headers the text includes, or the program, define it already");
    if (!IsArrayName(name))
        throw Exception("invalid name " + Quote(name, Quoting::Always) +
                        ": it must be ASCII letters and digits with single '_' between "
                        "them, start with a letter and be no C or C++ keyword");
}

// "#RRGGBB" as Rgba makes it, or none.
std::optional<std::uint32_t> ParseColour(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#' ||
        !std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    const auto channel = [&](std::size_t at) {
        return static_cast<std::uint32_t>(std::stoul(text.substr(at, 2), nullptr, 16));
    };
    return Rgba(channel(1), channel(3), channel(5));
}

// The formats of which the test holds, as a message lists them: "gray2 and gray4".
std::string FormatsWhere(bool (*test)(const PixelFormat&))
{
    std::vector<std::string_view> names;
    for (const PixelFormat& format : kPixelFormats)
        if (test(format))
            names.push_back(format.name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
    return list;
}

// Megabytes: a terabyte is beyond any picture of 16384 x 16384 pixels.
constexpr std::int32_t kLargestMemory = 1 << 20;

} // namespace

// What the options have said so far.
struct OptionState {
    CommandLine command;
    std::optional<std::string> name;
    std::optional<SourceLayout> layout;
    std::optional<std::int32_t> chipWidth;
    std::optional<std::int32_t> ramWidth;
    std::optional<std::int32_t> offset;
    const Display* preset = nullptr;
    const Target* target = nullptr;
    std::optional<SourceStyle> style;
    bool nameFromFile = false;
    std::optional<std::string> decode;
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    bool threshold = false;
    std::optional<OneBitRule> dither;
    std::optional<std::string> fontFile;
    FontJob font;
    // "display" for the --display panel.
    std::optional<std::string> fit;
    std::optional<std::string> canvas;
    const PixelFormat* pixels = &kPixelFormats.front();
    std::optional<PixelOrder> pixelOrder;
    std::optional<ByteOrder> byteOrder;
    std::optional<ChannelOrder> channelOrder;
    bool mask = false;
    // --background #RRGGBB.
    std::optional<std::uint32_t> backgroundColour;
    // Of a picture conversion: the format of --pixels, the display or the target.
    ChosenPixels chosen;
};

// The option as given ("-o", "--output"), and its value, taken when the row's setter asks.
class OptionArgument {
public:
    OptionArgument(const std::vector<std::string>& arguments, std::size_t& next,
                   const std::string& option, const std::optional<std::string>& attached,
                   OptionValue kind)
        : arguments_(arguments), next_(next), option_(option), attached_(attached), kind_(kind)
    {
    }

    std::string Value()
    {
        if (!attached_ && next_ + 1 >= arguments_.size())
            throw Exception("option " + option_ + " needs a value");
        std::string value = attached_ ? *attached_ : arguments_[++next_];
        if (kind_ == OptionValue::File && value.empty())
            throw Exception("option " + option_ + " needs a file name");
        return value;
    }

private:
    const std::vector<std::string>& arguments_;
    std::size_t& next_;
    const std::string& option_;
    const std::optional<std::string>& attached_;
    OptionValue kind_;
};

namespace {

// The names of a table of choices, or of displays or targets.
template <typename Items> std::vector<std::string_view> NamesOf(const Items& items)
{
    std::vector<std::string_view> names;
    for (const auto& item : items)
        names.push_back(item.name);
    return names;
}

constexpr unsigned kEveryFront = kOnWebPage | kInPicturesFunction | kInFontFunction;

using Value = OptionValue;
using Group = OptionGroup;

// In the order of --help.
const OptionRow kOptions[] = {
    {.name = "--output",
     .shortName = "-o",
     .value = Value::File,
     .metavariable = "FILE",
     .help = "write to FILE instead of standard output (- is standard\n"
             "output); a file is replaced only once the whole text is\n"
             "written, and keeps its permissions",
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.command.output = argument.Value();
             if (state.command.output == "-")
                 state.command.output.clear();
         }},
    {.name = "--for",
     .value = Value::Text,
     .metavariable = "TARGET",
     .help = "the layout and declaration a drawing call takes:\n"
             "  adafruit-gfx  drawBitmap(x, y, NAME, NAME_WIDTH,\n"
             "                NAME_HEIGHT, colour): rows; gray8\n"
             "                drawGrayscaleBitmap, rgb565 drawRGBBitmap\n"
             "                of uint16_t values, each with --mask too\n"
             "  u8g2          drawXBMP(x, y, NAME_WIDTH, NAME_HEIGHT,\n"
             "                NAME): xbm, mono only\n"
             "  tft-espi      pushImage(x, y, NAME_WIDTH, NAME_HEIGHT,\n"
             "                NAME): rgb565 uint16_t values, drawn with\n"
             "                setSwapBytes(true)\n"
             "  lvgl          an LVGL 9 lv_image_dsc_t NAME: rgb565 (the\n"
             "                default), rgb888 or gray8, --mask too\n"
             "  lvgl8         an LVGL 8 lv_img_dsc_t NAME: the same",
     .choices = [] { return NamesOf(Targets()); },
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.target = &ParseNamed(argument.Value(), "target", Targets());
         }},
    {.name = "--style",
     .value = Value::Text,
     .metavariable = "STYLE",
     .help = "how the array is declared:\n"
             "  progmem  static const unsigned char image[] PROGMEM\n"
             "           (the default)\n"
             "  classic  static prog_uchar image[], the text of the\n"
             "           window lcdpage; today's avr-gcc needs a\n"
             "           prog_uchar shim\n"
             "  const    static const unsigned char image[], and no\n"
             "           pgmspace.h",
     .choices = [] { return NamesOf(ChosenStyles()); },
     .defaultValue = "progmem",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.style = ParseNamed(argument.Value(), "style", ChosenStyles()).id;
         }},
    {.name = "--name",
     .value = Value::Text,
     .metavariable = "NAME",
     .help = "name the array NAME and the constants NAME_HEIGHT and\n"
             "NAME_WIDTH (NAME in upper case); NAME is ASCII letters and\n"
             "digits with single '_' between them, starts with a letter\n"
             "and is no C or C++ keyword, nor a name the headers define",
     .conflicts = "--name-from-file",
     .fronts = kEveryFront & ~kInPicturesFunction,
     .set = [](OptionState& state, OptionArgument& argument) { state.name = argument.Value(); }},
    {.name = "--name-from-file",
     .help = "name the array after the picture's file, as several\n"
             "pictures are: my-logo.png gives my_logo",
     .fronts = kEveryFront,
     .pixels = true,
     .set = [](OptionState& state, OptionArgument&) { state.nameFromFile = true; }},
    {.name = "--crlf",
     .help = "end every line with CR LF instead of LF",
     .fronts = kEveryFront,
     .set = [](OptionState& state, OptionArgument&) { state.command.crlf = true; }},
    {.name = "--layout",
     .value = Value::Text,
     .metavariable = "LAYOUT",
     .help = "the order of the bits:\n"
             "  pages    bands of 8 rows, a byte a column (the default)\n"
             "  columns  the same bytes column by column\n"
             "  rows     each row in bytes, the leftmost pixel in bit 7\n"
             "  xbm      each row in bytes, the leftmost pixel in bit 0",
     .choices = [] { return NamesOf(Layouts()); },
     .defaultValue = "pages",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.layout = ParseNamed(argument.Value(), "layout", Layouts()).id;
         }},
    {.name = "--chip-width",
     .value = Value::Text,
     .metavariable = "N",
     .help = "pages: the columns in chips of N, the bytes chip by chip",
     .conflicts = "--ram-width",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.chipWidth = ParseNumber(argument.Value(), "chip width", 1, kLargestWidth);
         }},
    {.name = "--ram-width",
     .value = Value::Text,
     .metavariable = "N",
     .help = "pages: a band is N bytes: K zero bytes, the picture's,",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.ramWidth = ParseNumber(argument.Value(), "RAM width", 1, kLargestWidth);
         }},
    {.name = "--offset",
     .value = Value::Text,
     .metavariable = "K",
     .help = "then zero bytes up to N (K is 0 unless given)",
     .defaultValue = "0",
     .needs = "--ram-width",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.offset = ParseNumber(argument.Value(), "offset", 0, kLargestWidth);
         }},
    {.name = "--display",
     .value = Value::Text,
     .metavariable = "NAME",
     .help = "refuse a picture larger than the display; its RAM layout\n"
             "for pages (the default layout), or its pixel format:\n"
             "  ssd1306  pages, 128 x 64\n"
             "  sh1106   pages, RAM width 132 at offset 2, 128 x 64\n"
             "  ks0108   pages, chips of 64, any width x 64\n"
             "  pcd8544  pages, 84 x 48\n"
             "  st7565   pages, RAM width 132, 132 x 64\n"
             "  ssd1309  pages, 128 x 64\n"
             "  sh1107   pages, 128 x 128\n"
             "  uc1701   pages, RAM width 132, 132 x 64\n"
             "  ssd1322  gray4, 256 x 64\n"
             "  ssd1327  gray4 --pixel-order lsb, 128 x 128\n"
             "  ssd1351  rgb565 --byte-order big, 128 x 128\n"
             "  st7735   rgb565 --byte-order big, 128 x 160\n"
             "  st7789   rgb565 --byte-order big, 240 x 320\n"
             "  st7789-240  rgb565 --byte-order big, 240 x 240\n"
             "  ili9341  rgb565 --byte-order big, 240 x 320\n"
             "--pixels, --byte-order and --pixel-order win over it;\n"
             "with --for it checks the size only",
     .choices = [] { return NamesOf(Displays()); },
     .conflicts = "--chip-width --ram-width --offset",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.preset = &ParseNamed(argument.Value(), "display", Displays());
         }},
    {.name = "--art",
     .help = "before the array, a comment line per pixel row, # for a 1\n"
             "bit and . for a 0 bit",
     .fronts = kEveryFront,
     .set = [](OptionState& state,
               OptionArgument&) { state.command.conversion.source.art = true; }},
    {.name = "--preview",
     .value = Value::File,
     .metavariable = "FILE",
     .help = "also write the picture as the display shows it to FILE\n"
             "(.pbm or .png; .png for --pixels other than mono)",
     .fronts = kInPicturesFunction | kInFontFunction,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             CommandLine& command = state.command;
             command.preview = argument.Value();
             command.previewFormat = ParsePictureName(command.preview, "preview file");
             command.conversion.preview = true;
             command.makePreview = true;
         }},
    {.name = "--threshold",
     .value = Value::Text,
     .metavariable = "N",
     .help = "make the picture one-bit: black where the luma (0 to 255)\n"
             "is below N, which is 0 to 256 (128 unless given)",
     .defaultValue = "128",
     .fronts = kEveryFront,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.command.conversion.oneBit.threshold =
                 ParseNumber(argument.Value(), "threshold", 0, 256);
             state.threshold = true;
         }},
    {.name = "--dither",
     .value = Value::Text,
     .metavariable = "METHOD",
     .help = "make the picture one-bit by dithering:\n"
             "  floyd-steinberg  error diffusion against the threshold\n"
             "  atkinson         the same, with Atkinson's weights\n"
             "  ordered          the 8 x 8 Bayer matrix (no threshold)",
     .choices = [] { return NamesOf(kDithers); },
     .fronts = kEveryFront,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.dither = ParseChoice(argument.Value(), "dither", kDithers);
         }},
    {.name = "--background",
     .value = Value::Text,
     .metavariable = "COLOR",
     .help = "what a transparent pixel is laid over: white (the\n"
             "default) or black, or #RRGGBB for --pixels other than mono",
     .choices = [] { return NamesOf(kBackgrounds); },
     .defaultValue = "white",
     .fronts = kEveryFront,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             const std::string value = argument.Value();
             if (value.starts_with('#')) {
                 state.backgroundColour = ParseColour(value);
                 if (!state.backgroundColour)
                     throw Exception("invalid background " + Quote(value, Quoting::Always) +
                                     " (white, black or #RRGGBB, six hexadecimal digits)");
                 return;
             }
             state.backgroundColour.reset();
             state.command.conversion.oneBit.background =
                 ParseChoice(value, "background", kBackgrounds);
         }},
    {.name = "--invert",
     .help = "flip every bit. A black pixel is a 1 bit, which an OLED\n"
             "lights: black line art lights up as drawn, but a photo\n"
             "shows as its negative unless inverted. Other --pixels:\n"
             "every level v of M + 1 becomes M - v",
     .fronts = kEveryFront,
     .pixels = true,
     .set = [](OptionState& state,
               OptionArgument&) { state.command.conversion.oneBit.invert = true; }},
    {.name = "--pad",
     .help = "pages and columns: add white rows at the bottom up to a\n"
             "multiple of 8 rows",
     .fronts = kEveryFront,
     .pixels = true,
     .set = [](OptionState& state,
               OptionArgument&) { state.command.conversion.oneBit.pad = true; }},
    {.name = "--pixels",
     .value = Value::Text,
     .metavariable = "FORMAT",
     .help = "the display's pixels, each row starting on a byte:\n"
             "  mono    one bit, in the --layout (the default)\n"
             "  gray2   4 greys, 4 pixels a byte, the leftmost highest\n"
             "  gray4   16 greys, 2 pixels a byte, the leftmost highest\n"
             "  gray8   256 greys, a byte a pixel\n"
             "  rgb332  a byte RRRGGGBB a pixel\n"
             "  rgb565  a uint16_t RRRRRGGGGGGBBBBB a pixel\n"
             "  rgb888  3 bytes R, G, B a pixel",
     .choices = [] { return NamesOf(kPixelFormats); },
     .defaultValue = "mono",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.pixels = &ParseNamed(argument.Value(), "pixel format",
                                        std::span<const PixelFormat>(kPixelFormats));
         }},
    {.name = "--pixel-order",
     .value = Value::Text,
     .metavariable = "ORDER",
     .help = "gray2, gray4: msb puts the leftmost pixel of a byte in\n"
             "its highest bits (the default), lsb in its lowest",
     .choices = [] { return NamesOf(kPixelOrders); },
     .defaultValue = "msb",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.pixelOrder = ParseNamed(argument.Value(), "pixel order",
                                           std::span<const OrderName<PixelOrder>>(kPixelOrders))
                                    .value;
         }},
    {.name = "--byte-order",
     .value = Value::Text,
     .metavariable = "ORDER",
     .help = "rgb565 as bytes: big, the high byte first (as a controller\n"
             "takes it), or little (as a little-endian processor holds\n"
             "a uint16_t); without it an array of uint16_t values",
     .choices = [] { return NamesOf(kByteOrders); },
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.byteOrder = ParseNamed(argument.Value(), "byte order",
                                          std::span<const OrderName<ByteOrder>>(kByteOrders))
                                   .value;
         }},
    {.name = "--channel-order",
     .value = Value::Text,
     .metavariable = "RGB",
     .help = "rgb332, rgb565, rgb888: RGB is rgb (the default), or bgr\n"
             "to swap red and blue, for a panel wired BGR",
     .choices = [] { return NamesOf(kChannelOrders); },
     .defaultValue = "rgb",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.channelOrder =
                 ParseNamed(argument.Value(), "channel order",
                            std::span<const OrderName<ChannelOrder>>(kChannelOrders))
                     .value;
         }},
    {.name = "--mask",
     .help = "--pixels other than mono: also NAME_mask[], a bit a pixel\n"
             "in rows, the leftmost in bit 7, 1 where alpha is 128 or\n"
             "more",
     .fronts = kEveryFront,
     .pixels = true,
     .set = [](OptionState& state, OptionArgument&) { state.mask = true; }},
    {.name = "--frames",
     .help = "every frame of a GIF as it shows, as one table",
     .fronts = kEveryFront,
     .pixels = true,
     .set = [](OptionState& state,
               OptionArgument&) { state.command.conversion.items.frames = true; }},
    {.name = "--tile",
     .value = Value::Text,
     .metavariable = "WxH",
     .help = "the picture, or each frame, cut into W x H tiles, left to\n"
             "right, then top to bottom, as one table",
     .fronts = kEveryFront,
     .once = true,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.command.conversion.items.tile = ParseSize(argument.Value(), "tile size");
         }},
    {.name = "--table",
     .value = Value::Text,
     .metavariable = "NAME",
     .help = "after the arrays, NAME[NAME_COUNT]: a pointer to each,\n"
             "and their sizes in NAME_widths[] and NAME_heights[]",
     .fronts = kEveryFront,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.command.conversion.table = argument.Value();
             CheckArrayName(state.command.conversion.table);
         }},
    {.name = "--crop",
     .value = Value::Text,
     .metavariable = "X,Y,W,H",
     .help = "keep the W x H pixels from column X, row Y",
     .fronts = kEveryFront,
     .once = true,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.command.conversion.operations.crop = ParseCrop(argument.Value());
         }},
    {.name = "--rotate",
     .value = Value::Text,
     .metavariable = "DEGREES",
     .help = "turn the picture clockwise by 90, 180 or 270 degrees",
     .fronts = kEveryFront,
     .once = true,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.command.conversion.operations.rotate = ParseRotation(argument.Value());
         }},
    {.name = "--flip",
     .value = Value::Text,
     .metavariable = "DIRECTION",
     .help = "mirror the picture: horizontal or vertical",
     .choices = [] { return NamesOf(kFlips); },
     .fronts = kEveryFront,
     .once = true,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.command.conversion.operations.flip =
                 ParseChoice(argument.Value(), "flip", kFlips);
         }},
    {.name = "--resize",
     .value = Value::Text,
     .metavariable = "WxH",
     .help = "scale to W x H pixels by area averaging, which makes grey:\n"
             "made one-bit by --threshold 128 unless told otherwise\n"
             "(other --pixels keep the colour)",
     .fronts = kEveryFront,
     .once = true,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.command.conversion.operations.resize = ParseSize(argument.Value(), "size");
         }},
    {.name = "--fit",
     .value = Value::Text,
     .metavariable = "SIZE",
     .help = "scale as --resize does to the largest size within SIZE\n"
             "that keeps the aspect ratio; SIZE is WxH or display (the\n"
             "panel of --display)",
     .conflicts = "--resize",
     .fronts = kEveryFront,
     .once = true,
     .pixels = true,
     .set = [](OptionState& state, OptionArgument& argument) { state.fit = argument.Value(); }},
    {.name = "--canvas",
     .value = Value::Text,
     .metavariable = "SIZE",
     .help = "centre the picture on SIZE (WxH or display) of the\n"
             "background colour; a larger picture is cut around its\n"
             "centre",
     .fronts = kEveryFront,
     .once = true,
     .pixels = true,
     .set = [](OptionState& state, OptionArgument& argument) { state.canvas = argument.Value(); }},
    {.name = "--compress",
     .value = Value::Text,
     .metavariable = "rle",
     .help = "write each array run-length encoded, with NAME_SIZE its\n"
             "bytes before and NAME_COMPRESSED 1 (0 for an array that\n"
             "would grow, which is kept as it was); a font's cells\n"
             "each on its own",
     .choices = [] { return std::vector<std::string_view>{"rle"}; },
     .fronts = kEveryFront,
     .pixels = true,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             const std::string method = argument.Value();
             if (method != "rle")
                 throw Exception("unknown compression " + Quote(method, Quoting::Always) +
                                 " (rle)");
             state.command.conversion.compressRle = true;
         }},
    {.name = "--emit-decoder",
     .value = Value::File,
     .metavariable = "FILE",
     .help = "also write the C header that unpacks them to FILE (- is\n"
             "standard output, the text's then going to -o FILE)",
     .fronts = kEveryFront,
     .pixels = true,
     .set = [](OptionState& state,
               OptionArgument& argument) { state.command.emitDecoder = argument.Value(); }},
    {.name = "--decode",
     .value = Value::File,
     .metavariable = "SOURCE",
     .help = "read the array named by --name (else the first with a\n"
             "NAME_HEIGHT) of the C file SOURCE back into the picture\n"
             "-o names (.pbm or .png); its size from NAME_WIDTH and\n"
             "NAME_HEIGHT, XBM's NAME_width and NAME_height, a\n"
             "comment such as // 16x8 right before it, or its first\n"
             "two numbers, else --width and --height; its layout\n"
             "from XBM's names or the data lines, or --layout, --for,\n"
             "--chip-width, --ram-width, --offset, --display",
     .fronts = kEveryFront,
     .set = [](OptionState& state, OptionArgument& argument) { state.decode = argument.Value(); }},
    {.name = "--width",
     .value = Value::Text,
     .metavariable = "N",
     .help = "--decode: the picture's width, for an array whose text\n"
             "does not give it or with a RAM width",
     .needs = "--decode",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.width = ParseNumber(argument.Value(), "width", 1, kMaxSide);
         }},
    {.name = "--height",
     .value = Value::Text,
     .metavariable = "N",
     .help = "--decode: the picture's height, for an array whose text\n"
             "does not give it",
     .needs = "--decode",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.height = ParseNumber(argument.Value(), "height", 1, kMaxSide);
         }},
    {.name = "--max-memory",
     .value = Value::Text,
     .metavariable = "MB",
     .help = "refuse, from its header, a picture whose decoding would\n"
             "hold more than MB megabytes (256 unless given)",
     .defaultValue = "256",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.command.conversion.memory.bytes =
                 std::uint64_t(ParseNumber(argument.Value(), "memory limit", 1, kLargestMemory))
                 << 20;
         }},
    {.name = "--font",
     .value = Value::File,
     .metavariable = "FILE",
     .group = Group::Fonts,
     .help = "write the glyphs of FILE and the tables to draw them",
     .conflicts = "--dither --background --pad --display --chip-width --ram-width --offset "
                  "--name-from-file --decode --width --height --frames --tile --table --crop "
                  "--rotate --flip --resize --fit --canvas",
     .fronts = kEveryFront & ~kInFontFunction,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             if (state.fontFile)
                 throw Exception("one --font per run");
             state.fontFile = argument.Value();
         }},
    {.name = "--size",
     .value = Value::Text,
     .metavariable = "PX",
     .group = Group::Fonts,
     .help = "pixels per em; required for a scalable font, one of a\n"
             "bitmap font's own sizes for it (its only one if not given)",
     .needs = "--font",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.font.font.size = ParseNumber(argument.Value(), "size", 1, kLargestSize);
         }},
    {.name = "--chars",
     .value = Value::Text,
     .metavariable = "SET",
     .group = Group::Fonts,
     .help = "the characters: code points N or ranges N-M, decimal or\n"
             "0x hexadecimal, joined by ',' (32-126 unless given)",
     .defaultValue = "32-126",
     .needs = "--font",
     .conflicts = "--chars-from",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.font.characters = ParseCharacterSet(argument.Value());
         }},
    {.name = "--chars-from",
     .value = Value::File,
     .metavariable = "FILE",
     .group = Group::Fonts,
     .help = "every character of a UTF-8 text file instead",
     .needs = "--font",
     .fronts = kEveryFront & ~kInFontFunction,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.font.charactersFile = argument.Value();
             state.font.shownCharactersFile = Quote(*state.font.charactersFile);
         }},
    {.name = "--skip-missing",
     .group = Group::Fonts,
     .help = "leave out, and name, the characters the font lacks\n"
             "instead of refusing them",
     .needs = "--font",
     .fronts = kEveryFront,
     .set = [](OptionState& state, OptionArgument&) { state.font.font.skipMissing = true; }},
    {.name = "--font-format",
     .value = Value::Text,
     .metavariable = "FMT",
     .group = Group::Fonts,
     .help = "cells  a cell per character in the --layout, with\n"
             "       widths and offsets (the default)\n"
             "gfx    an Adafruit GFX font (GFXfont and GFXglyph)\n"
             "u8g2   a font of u8g2's own format, for its setFont()",
     .choices = [] { return NamesOf(kFontFormats); },
     .defaultValue = "cells",
     .needs = "--font",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.font.source.format = ParseChoice(argument.Value(), "font format", kFontFormats);
         }},
    {.name = "--sample",
     .value = Value::Text,
     .metavariable = "TEXT",
     .group = Group::Fonts,
     .help = "the preview shows TEXT instead of every character",
     .needs = "--font --preview",
     .fronts = kEveryFront,
     .set =
         [](OptionState& state, OptionArgument& argument) {
             state.font.sample = DecodeUtf8(argument.Value(), "--sample");
             if (state.font.sample.empty())
                 throw Exception("option --sample needs some text");
         }},
    {.name = "--help",
     .shortName = "-h",
     .group = Group::Program,
     .help = "show this help and exit",
     .fronts = kInPicturesFunction | kInFontFunction,
     .set = [](OptionState& state,
               OptionArgument&) { state.command.action = CommandLine::Action::Help; }},
    {.name = "--version",
     .group = Group::Program,
     .help = "show the version and exit",
     .fronts = kInPicturesFunction | kInFontFunction,
     .set = [](OptionState& state,
               OptionArgument&) { state.command.action = CommandLine::Action::Version; }},
};

// The options' column of --help: 22 characters, or the option and a space.
constexpr std::size_t kHelpColumn = 22;

// Reads the options one by one: "--name VALUE", "--name=VALUE", "-o VALUE", "-oVALUE";
// "--" ends the options.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    CommandLine Read()
    {
        OptionState state;
        state.font.characters = ParseCharacterSet(FindOption("--chars")->defaultValue);
        CommandLine& command = state.command;
        bool optionsEnded = false;
        for (; next_ < arguments_.size(); ++next_) {
            const std::string& argument = arguments_[next_];
            if (!optionsEnded && argument == "--") {
                optionsEnded = true;
                continue;
            }
            if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
                if (argument == kStandardInputName &&
                    std::any_of(
                        command.pictures.begin(), command.pictures.end(),
                        [](const PictureInput& input) { return input.file == kStandardInputName; }))
                    throw Exception("- (standard input) can be given as a picture once only");
                command.pictures.push_back({argument, {}});
                continue;
            }
            SplitOption(argument);
            const OptionRow* row = FindOption(option_);
            if (row == nullptr)
                throw Exception("unknown option " + Quote(option_, Quoting::Always));
            if (row->value == OptionValue::None && attached_)
                throw Exception("option " + option_ + " takes no value");
            if (row->once && Given(row->name))
                throw Exception("option " + option_ + " given twice");
            given_.push_back(row->name);
            OptionArgument value(arguments_, next_, option_, attached_, row->value);
            row->set(state, value);
            if (command.action != CommandLine::Action::Convert)
                return command;
        }
        const std::optional<std::string>& name = state.name;
        std::optional<SourceLayout>& layout = state.layout;
        const Display* preset = state.preset;
        const Target* target = state.target;
        if (name && !state.decode)
            CheckArrayName(*name);
        // --decode takes a preset's format for an array that states none; a target's
        // format is its text's, which states it.
        if (!state.fontFile)
            ChooseFormat(state, state.decode ? nullptr : state.target);
        CheckPixels(state);
        if (state.fontFile) {
            if (!state.pixels->byLayout)
                throw Exception("--font takes --pixels mono only, not " +
                                std::string(state.pixels->name) + ": fonts stay one-bit");
            FontJob& font = state.font;
            font.file = *state.fontFile;
            font.shownName = Quote(*state.fontFile);
            ReadFontOptions(command, std::move(font), target, name, layout, state.style,
                            state.threshold);
            return command;
        }
        for (const OptionRow& row : kOptions)
            if (Needs(row, "--font") && Given(row.name))
                throw Exception(std::string(row.name) + " needs --font");
        if (state.decode) {
            if (!command.pictures.empty())
                throw Exception("--decode reads no PICTURE, but " +
                                Quote(command.pictures.front().file, Quoting::Always) +
                                " is given");
            for (const std::string_view option : given_)
                if (FindOption(option)->pixels)
                    throw Exception("--decode cannot be combined with " + std::string(option));
            if (command.output.empty())
                throw Exception("--decode needs -o PICTURE, a .pbm or .png file");
            command.previewFormat = ParsePictureName(command.output, "picture file");
            if (target != nullptr) {
                if (layout)
                    throw Exception("--for cannot be combined with --layout");
                layout = target->layout;
            }
            std::optional<std::int32_t> chipWidth = state.chipWidth;
            std::optional<std::int32_t> ramWidth = state.ramWidth;
            std::optional<std::int32_t> offset = state.offset;
            DecodeOptions& options = command.decode;
            if (preset != nullptr) {
                RefuseCombined("--display");
                if (layout.value_or(SourceLayout::Pages) == SourceLayout::Pages &&
                    (preset->chipWidth > 0 || preset->ramWidth > 0)) {
                    layout = SourceLayout::Pages;
                    chipWidth = preset->chipWidth;
                    ramWidth = preset->ramWidth;
                    offset = preset->offset;
                }
            } else {
                CheckPageGeometry(layout.value_or(SourceLayout::Pages));
            }
            options.layout = layout;
            options.chipWidth = chipWidth.value_or(0);
            options.ramWidth = ramWidth.value_or(0);
            options.offset = offset.value_or(0);
            options.name = name.value_or("");
            options.width = state.width.value_or(0);
            options.height = state.height.value_or(0);
            options.memory = command.conversion.memory;
            if (Given("--pixels")) {
                SetPixels(state, command);
                options.pixels = StatedPixels{state.pixels, command.conversion.pixels.packing};
                if (!state.pixels->byLayout && command.previewFormat == PreviewFormat::Pbm)
                    throw Exception("--decode of --pixels " + std::string(state.pixels->name) +
                                    " writes a .png file, not " +
                                    Quote(command.output, Quoting::Always));
            } else if (!state.pixels->byLayout) {
                options.displayPixels = StatedPixels{state.pixels, state.chosen.packing};
            }
            command.decodeFile = *state.decode;
            command.action = CommandLine::Action::Decode;
            return command;
        }
        for (const OptionRow& row : kOptions)
            if (Needs(row, "--decode") && Given(row.name))
                throw Exception(std::string(row.name) + " applies to --decode only");
        if (command.pictures.empty() && command.emitDecoder.empty())
            throw Exception("no PICTURE given");
        std::optional<SourceStyle> style = state.style;
        if (target != nullptr) {
            for (const auto& [given, option] :
                 {std::pair{layout.has_value(), "--layout"}, {style.has_value(), "--style"}})
                if (given)
                    throw Exception("--for cannot be combined with " + std::string(option));
            layout = target->layout;
            style = state.chosen.target != nullptr ? state.chosen.target->style : target->style;
            if (state.chosen.target != nullptr)
                command.conversion.source.note = state.chosen.target->setting;
        }
        SourceOptions& source = command.conversion.source;
        source.style = style.value_or(kDefaultStyle);
        source.layout = layout.value_or(SourceLayout::Pages);
        if (preset != nullptr) {
            RefuseCombined("--display");
            command.conversion.display = preset;
            // The controller's RAM geometry is the page layout's; any layout keeps its panel.
            if (source.layout == SourceLayout::Pages) {
                source.chipWidth = preset->chipWidth;
                source.ramWidth = preset->ramWidth;
                source.offset = preset->offset;
            }
        } else {
            CheckPageGeometry(source.layout);
            source.chipWidth = state.chipWidth.value_or(0);
            source.ramWidth = state.ramWidth.value_or(0);
            source.offset = state.offset.value_or(0);
        }
        PictureOperations& operations = command.conversion.operations;
        RefuseCombined("--fit");
        if (state.fit)
            operations.fit = ParseDisplaySize(*state.fit, "--fit", preset, false);
        if (state.canvas)
            operations.canvas = ParseDisplaySize(*state.canvas, "--canvas", preset, true);
        RefuseCombined("--name");
        NamePictures(command, name, state.nameFromFile);
        CheckDeclaredNames(command.pictures, command.conversion);
        // Only the bands of the page and column layouts need a height of a multiple of 8.
        if (command.conversion.source.layout == SourceLayout::Rows ||
            command.conversion.source.layout == SourceLayout::Xbm)
            command.conversion.oneBit.pad = false;
        if (state.dither)
            command.conversion.oneBit.rule = *state.dither;
        else if (state.threshold)
            command.conversion.oneBit.rule = OneBitRule::Threshold;
        SetPixels(state, command);
        return command;
    }

private:
    // The options of a format that it cannot take, and those of mono that only it takes.
    void CheckPixels(const OptionState& state) const
    {
        const PixelFormat& format = *state.pixels;
        const std::string name(format.name);
        const struct {
            const char* option;
            bool (*applies)(const PixelFormat&);
        } orders[] = {
            {"--pixel-order", [](const PixelFormat& f) { return f.pixelOrder.has_value(); }},
            {"--byte-order", [](const PixelFormat& f) { return f.byteOrderApplies; }},
            {"--channel-order", [](const PixelFormat& f) { return f.IsColour(); }},
            {"--mask", [](const PixelFormat& f) { return !f.byLayout; }},
        };
        for (const auto& order : orders)
            if (Given(order.option) && !order.applies(format))
                throw Exception(std::string(order.option) + " applies to " +
                                FormatsWhere(order.applies) + ", not to " + name);
        if (format.byLayout) {
            if (state.backgroundColour)
                throw Exception("--background #RRGGBB applies to " +
                                FormatsWhere([](const PixelFormat& f) { return !f.byLayout; }) +
                                ", not to mono, which takes white or black");
            return;
        }
        for (const std::string_view option : {"--layout", "--threshold", "--pad", "--art",
                                              "--chip-width", "--ram-width", "--offset"})
            if (Given(option))
                throw Exception(std::string(option) + " applies to --pixels mono only, not to " +
                                name);
    }

    // The format of the --display preset or the --for target unless --pixels names one,
    // and the target's row for it.
    void ChooseFormat(OptionState& state, const Target* target) const
    {
        state.chosen = ChoosePixels({.format = Given("--pixels") ? state.pixels : nullptr,
                                     .pixelOrder = state.pixelOrder,
                                     .byteOrder = state.byteOrder,
                                     .channelOrder = state.channelOrder,
                                     .mask = state.mask,
                                     .compress = state.command.conversion.compressRle,
                                     .table = !state.command.conversion.table.empty()},
                                    state.preset, target);
        state.pixels = state.chosen.format;
    }

    static void SetPixels(const OptionState& state, CommandLine& command)
    {
        PixelOptions& pixels = command.conversion.pixels;
        pixels.format = state.pixels;
        pixels.packing.pixelOrder = state.pixelOrder.value_or(PixelOrder::Msb);
        pixels.packing.byteOrder = state.byteOrder;
        pixels.packing.channelOrder = state.channelOrder.value_or(ChannelOrder::Rgb);
        if (state.chosen.format != nullptr) {
            pixels.packing = state.chosen.packing;
            pixels.target = state.chosen.target;
        }
        pixels.mask = state.mask;
        const std::uint32_t level =
            command.conversion.oneBit.background == Background::White ? 255 : 0;
        pixels.background = state.backgroundColour.value_or(Rgba(level, level, level));
        if (pixels.Mono())
            return;
        const std::string name(pixels.format->name);
        if (!command.preview.empty() && command.previewFormat == PreviewFormat::Pbm)
            throw Exception("--preview " + Quote(command.preview, Quoting::Always) +
                            " is a one-bit file: --pixels " + name + " needs a .png file");
        // Run-length coded, some arrays would be bytes and others values.
        if (!command.conversion.table.empty() && command.conversion.compressRle &&
            ElementOf(*pixels.format, pixels.packing) == ElementType::Uint16)
            throw Exception("--table beside --compress points at bytes, not at the uint16_t "
                            "values of --pixels " +
                            name + ": give --byte-order big or little");
    }

    static bool Needs(const OptionRow& row, std::string_view option)
    {
        const std::vector<std::string_view> needs = OptionNames(row.needs);
        return std::find(needs.begin(), needs.end(), option) != needs.end();
    }

    // The option, when given, needs each of its row's needs.
    void RefuseMissing(std::string_view option) const
    {
        if (Given(option))
            for (const std::string_view needed : OptionNames(FindOption(option)->needs))
                if (!Given(needed))
                    throw Exception(std::string(option) + " needs " + std::string(needed));
    }

    // The option, when given, cannot be given with any of its row's conflicts.
    void RefuseCombined(std::string_view option) const
    {
        if (Given(option))
            for (const std::string_view other : OptionNames(FindOption(option)->conflicts))
                if (Given(other))
                    throw Exception(std::string(option) + " cannot be combined with " +
                                    std::string(other));
    }

    void CheckPageGeometry(SourceLayout layout) const
    {
        RefuseMissing("--offset");
        RefuseCombined("--chip-width");
        if (layout != SourceLayout::Pages)
            for (const std::string_view option : {"--chip-width", "--ram-width"})
                if (Given(option))
                    throw Exception(std::string(option) + " applies to the page layout only");
    }

    bool Given(std::string_view option) const
    {
        return std::find(given_.begin(), given_.end(), option) != given_.end();
    }

    // A font is converted alone, with the options that apply to glyphs.
    void ReadFontOptions(CommandLine& command, FontJob font, const Target* target,
                         const std::optional<std::string>& name,
                         const std::optional<SourceLayout>& layout,
                         const std::optional<SourceStyle>& style, bool threshold) const
    {
        if (!command.pictures.empty())
            throw Exception("--font takes no PICTURE beside it");
        for (const std::string_view option : OptionNames(FindOption("--font")->conflicts))
            if (Given(option))
                throw Exception(std::string(option) + " does not apply to --font");
        RefuseCombined("--chars");
        if (target != nullptr) {
            const std::string option = "--for " + std::string(target->name);
            if (!target->fontFormat)
                throw Exception(option + " cannot be combined with --font: the library's fonts "
                                         "are of its own kind");
            if (Given("--font-format") && font.source.format != *target->fontFormat)
                throw Exception(option + " cannot be combined with --font-format " +
                                std::string(FontFormatName(font.source.format)));
            font.source.format = *target->fontFormat;
        }
        if (font.source.format != FontFormat::Cells)
            for (const std::string_view option : {"--layout", "--style", "--compress"})
                if (Given(option))
                    throw Exception(std::string(option) + " applies to the cells format only");
        RefuseMissing("--sample");
        font.source.style = style.value_or(kDefaultStyle);
        font.source.layout = layout.value_or(SourceLayout::Pages);
        font.source.name = name.value_or("");
        font.source.art = command.conversion.source.art;
        font.source.invert = command.conversion.oneBit.invert;
        font.source.compressRle = command.conversion.compressRle;
        font.font.memory = command.conversion.memory;
        if (threshold)
            font.font.threshold = command.conversion.oneBit.threshold;
        command.font = std::move(font);
    }

    // WxH, or "display" for the panel of --display; a panel of any width fits the
    // picture by its height alone, and is no canvas.
    static PictureSize ParseDisplaySize(const std::string& text, const std::string& option,
                                        const Display* display, bool exact)
    {
        if (text != "display")
            return ParseSize(text, std::string(option.substr(2)) + " size", ", or display");
        if (display == nullptr)
            throw Exception(option + " display needs --display");
        if (display->width == 0 && exact)
            throw Exception(option + " display needs a panel of one width; " +
                            std::string(display->name) + " takes any width");
        return {display->width == 0 ? kMaxSide : display->width, display->height};
    }

    // One picture is "image" unless named; several, or one with --name-from-file, are
    // named after their files.
    static void NamePictures(CommandLine& command, const std::optional<std::string>& name,
                             bool nameFromFile)
    {
        if (command.pictures.size() == 1 && !nameFromFile) {
            command.pictures.front().arrayName = name.value_or("image");
            return;
        }
        if (name)
            throw Exception("--name takes one picture; several are named after their files");
        if (command.pictures.size() > 1 && !command.preview.empty())
            throw Exception("--preview takes one picture");
        for (PictureInput& input : command.pictures)
            input.arrayName = ArrayNameForFile(input.file);
    }

    void SplitOption(const std::string& argument)
    {
        attached_.reset();
        option_ = argument;
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            if (equals != std::string::npos) {
                option_ = argument.substr(0, equals);
                attached_ = argument.substr(equals + 1);
            }
        } else if (argument.size() > 2) {
            option_ = argument.substr(0, 2);
            attached_ = argument.substr(2);
        }
    }

    const std::vector<std::string>& arguments_;
    // The long names of the options given so far.
    std::vector<std::string_view> given_;
    std::size_t next_ = 0;
    std::string option_;
    std::optional<std::string> attached_;
};
} // namespace

void CheckDeclaredNames(const std::vector<PictureInput>& pictures,
                        const ConversionOptions& conversion)
{
    std::vector<std::vector<std::string>> declared;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PictureInput& input = pictures[i];
        CheckArrayName(input.arrayName);
        declared.push_back(DeclaredNames(input.arrayName, conversion.items.Table()));
        for (std::size_t j = 0; j < i; ++j) {
            // A file given twice is not renamed.
            const std::optional<NextStep> step =
                pictures[j].file == input.file ? std::nullopt : std::optional(kRenameStep);
            if (pictures[j].arrayName == input.arrayName)
                throw Exception(Quote(pictures[j].file) + " and " + Quote(input.file) +
                                    " would both be named " + input.arrayName,
                                step);
            for (const std::string& mine : declared[i])
                if (std::find(declared[j].begin(), declared[j].end(), mine) != declared[j].end())
                    throw Exception(Quote(pictures[j].file) + " and " + Quote(input.file) +
                                        " would both declare " + mine,
                                    step);
        }
    }
    if (conversion.table.empty())
        return;
    const std::vector<std::string> table = PointerTableNames(conversion.table);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (const std::string& mine : table)
            if (std::find(declared[i].begin(), declared[i].end(), mine) != declared[i].end())
                throw Exception("--table " + conversion.table + " and " + Quote(pictures[i].file) +
                                    " would both declare " + mine,
                                kTableNameStep);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    return ArgumentReader(arguments).Read();
}

std::vector<std::string> UsageLines()
{
    std::vector<std::string> lines;
    const auto add = [&lines](std::string_view text) {
        if (text.empty())
            return;
        for (std::size_t at = 0;;) {
            const std::size_t end = text.find('\n', at);
            lines.emplace_back(text.substr(at, end - at));
            if (end == std::string_view::npos)
                return;
            at = end + 1;
        }
    };
    for (const UsageGroup& group : kUsageGroups) {
        add(group.before);
        for (const OptionRow& row : kOptions) {
            if (row.group != group.group)
                continue;
            std::string head = "  ";
            if (!row.shortName.empty())
                head += std::string(row.shortName) + ", ";
            head += row.name;
            if (!row.metavariable.empty())
                head += " " + std::string(row.metavariable);
            head.resize(std::max(head.size() + 1, kHelpColumn), ' ');
            const std::size_t first = lines.size();
            add(row.help);
            lines[first].insert(0, head);
            for (std::size_t i = first + 1; i < lines.size(); ++i)
                lines[i].insert(0, kHelpColumn, ' ');
        }
        add(group.after);
    }
    return lines;
}

std::span<const OptionRow> OptionTable()
{
    return kOptions;
}

const OptionRow* FindOption(std::string_view option)
{
    for (const OptionRow& row : kOptions)
        if (row.name == option || (!row.shortName.empty() && row.shortName == option))
            return &row;
    return nullptr;
}

std::vector<std::string_view> OptionNames(std::string_view joined)
{
    std::vector<std::string_view> names;
    for (std::size_t at = 0; at < joined.size();) {
        const std::size_t end = std::min(joined.find(' ', at), joined.size());
        names.push_back(joined.substr(at, end - at));
        at = end + 1;
    }
    return names;
}
