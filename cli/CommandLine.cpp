#include "cli/CommandLine.h"

#include "base/Exception.h"
#include "base/Named.h"
#include "base/Quote.h"
#include "encoding/Identifier.h"
#include "font/CharacterSet.h"
#include "picture/PictureFile.h"
#include "pipeline/Target.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <optional>
#include <utility>

namespace {

constexpr std::string_view kUsage[] = {
    "Usage: lcdpage-convert [OPTIONS] PICTURE...",
    "  or:  lcdpage-convert [OPTIONS] --font FILE",
    "Writes a one-bit picture as C source for a graphic LCD on an AVR",
    "microcontroller: bands of 8 rows, one byte per column, the top row in bit 0,",
    "black as 1. Any other picture is made one-bit with --threshold or --dither.",
    "PICTURE is a .bmp, .ico, .emf, .wmf, .png, .jpg, .jpeg, .pbm, .pgm, .ppm,",
    ".pnm, .xbm or .gif file; - reads one from standard input, its kind told by",
    "its first bytes.",
    "       lcdpage-convert --decode SOURCE -o PICTURE [OPTIONS]",
    "Reads an array of C source back into a picture (.pbm or .png).",
    "",
    "Options:",
    "  -o, --output FILE   write to FILE instead of standard output (- is standard",
    "                      output); a file is replaced only once the whole text is",
    "                      written, and keeps its permissions",
    "  --for TARGET        the layout and declaration a drawing call takes:",
    "                        adafruit-gfx  drawBitmap(x, y, NAME, NAME_WIDTH,",
    "                                      NAME_HEIGHT, colour): rows",
    "                        u8g2          drawXBMP(x, y, NAME_WIDTH, NAME_HEIGHT,",
    "                                      NAME): xbm",
    "  --style STYLE       how the array is declared:",
    "                        progmem  static const unsigned char image[] PROGMEM",
    "                                 (the default)",
    "                        classic  static prog_uchar image[], the text of the",
    "                                 window lcdpage; today's avr-gcc needs a",
    "                                 prog_uchar shim",
    "                        const    static const unsigned char image[], and no",
    "                                 pgmspace.h",
    "  --name NAME         name the array NAME and the constants NAME_HEIGHT and",
    "                      NAME_WIDTH (NAME in upper case); NAME is ASCII letters and",
    "                      digits with single '_' between them, starts with a letter",
    "                      and is no C or C++ keyword, nor a name the headers define",
    "  --name-from-file    name the array after the picture's file, as several",
    "                      pictures are: my-logo.png gives my_logo",
    "  --crlf              end every line with CR LF instead of LF",
    "  --layout LAYOUT     the order of the bits:",
    "                        pages    bands of 8 rows, a byte a column (the default)",
    "                        columns  the same bytes column by column",
    "                        rows     each row in bytes, the leftmost pixel in bit 7",
    "                        xbm      each row in bytes, the leftmost pixel in bit 0",
    "  --chip-width N      pages: the columns in chips of N, the bytes chip by chip",
    "  --ram-width N       pages: a band is N bytes: K zero bytes, the picture's,",
    "  --offset K          then zero bytes up to N (K is 0 unless given)",
    "  --display NAME      refuse a picture larger than the display; its RAM layout",
    "                      for pages (the default layout):",
    "                        ssd1306  pages, 128 x 64",
    "                        sh1106   pages, RAM width 132 at offset 2, 128 x 64",
    "                        ks0108   pages, chips of 64, any width x 64",
    "                        pcd8544  pages, 84 x 48",
    "                        st7565   pages, RAM width 132, 132 x 64",
    "                        ssd1309  pages, 128 x 64",
    "                        sh1107   pages, 128 x 128",
    "                        uc1701   pages, RAM width 132, 132 x 64",
    "  --art               before the array, a comment line per pixel row, # for a 1",
    "                      bit and . for a 0 bit",
    "  --preview FILE      also write the one-bit picture to FILE (.pbm or .png)",
    "  --threshold N       make the picture one-bit: black where the luma (0 to 255)",
    "                      is below N, which is 0 to 256 (128 unless given)",
    "  --dither METHOD     make the picture one-bit by dithering:",
    "                        floyd-steinberg  error diffusion against the threshold",
    "                        atkinson         the same, with Atkinson's weights",
    "                        ordered          the 8 x 8 Bayer matrix (no threshold)",
    "  --background COLOR  what a transparent pixel is laid over when the picture is",
    "                      made one-bit: white (the default) or black",
    "  --invert            flip every bit. A black pixel is a 1 bit, which an OLED",
    "                      lights: black line art lights up as drawn, but a photo",
    "                      shows as its negative unless inverted",
    "  --pad               pages and columns: add white rows at the bottom up to a",
    "                      multiple of 8 rows",
    "  --frames            every frame of a GIF as it shows, as one table",
    "  --tile WxH          the picture, or each frame, cut into W x H tiles, left to",
    "                      right, then top to bottom, as one table",
    "  --table NAME        after the arrays, NAME[NAME_COUNT]: a pointer to each,",
    "                      and their sizes in NAME_widths[] and NAME_heights[]",
    "  --crop X,Y,W,H      keep the W x H pixels from column X, row Y",
    "  --rotate DEGREES    turn the picture clockwise by 90, 180 or 270 degrees",
    "  --flip DIRECTION    mirror the picture: horizontal or vertical",
    "  --resize WxH        scale to W x H pixels by area averaging, which makes grey:",
    "                      made one-bit by --threshold 128 unless told otherwise",
    "  --fit SIZE          scale as --resize does to the largest size within SIZE",
    "                      that keeps the aspect ratio; SIZE is WxH or display (the",
    "                      panel of --display)",
    "  --canvas SIZE       centre the picture on SIZE (WxH or display) of the",
    "                      background colour; a larger picture is cut around its",
    "                      centre",
    "  --compress rle      write each array run-length encoded, with NAME_SIZE its",
    "                      bytes before and NAME_COMPRESSED 1 (0 for an array that",
    "                      would grow, which is kept as it was); a font's cells",
    "                      each on its own",
    "  --emit-decoder FILE also write the C header that unpacks them to FILE",
    "  --decode SOURCE     read the array named by --name (else the first with a",
    "                      NAME_HEIGHT) of the C file SOURCE back into the picture",
    "                      -o names (.pbm or .png); its size from NAME_WIDTH and",
    "                      NAME_HEIGHT, XBM's NAME_width and NAME_height, a",
    "                      comment such as // 16x8 right before it, or its first",
    "                      two numbers, else --width and --height; its layout",
    "                      from XBM's names or the data lines, or --layout, --for,",
    "                      --chip-width, --ram-width, --offset, --display",
    "  --width N           --decode: the picture's width, for an array whose text",
    "                      does not give it or with a RAM width",
    "  --height N          --decode: the picture's height, for an array whose text",
    "                      does not give it",
    "  --max-memory MB     refuse, from its header, a picture whose decoding would",
    "                      hold more than MB megabytes (256 unless given)",
    "",
    "Fonts (--font FILE, a TrueType, OpenType, BDF or PCF file, and no PICTURE):",
    "  --font FILE         write the glyphs of FILE and the tables to draw them",
    "  --size PX           pixels per em; required for a scalable font, one of a",
    "                      bitmap font's own sizes for it (its only one if not given)",
    "  --chars SET         the characters: code points N or ranges N-M, decimal or",
    "                      0x hexadecimal, joined by ',' (32-126 unless given)",
    "  --chars-from FILE   every character of a UTF-8 text file instead",
    "  --skip-missing      leave out, and name, the characters the font lacks",
    "                      instead of refusing them",
    "  --font-format FMT   cells  a cell per character in the --layout, with",
    "                             widths and offsets (the default)",
    "                      gfx    an Adafruit GFX font (GFXfont and GFXglyph)",
    "                      u8g2   a font of u8g2's own format, for its setFont()",
    "  --sample TEXT       the preview shows TEXT instead of every character",
    "  With --font, --threshold N renders antialiased glyphs and keeps a pixel",
    "  of ink above 255 - N; --invert, --name, --style, --layout, --art, --crlf,",
    "  -o and --preview work as for pictures; --for adafruit-gfx is --font-format",
    "  gfx, --for u8g2 --font-format u8g2. FILE - is standard input.",
    "",
    "  -h, --help          show this help and exit",
    "  --version           show the version and exit",
    "",
    "Several pictures give one text with a block per picture, each array named",
    "after its file: my-logo.png gives my_logo. If any picture is refused, nothing",
    "is written.",
    "",
    "With --frames or --tile, each file gives one array NAME[NAME_FRAMES][BYTES] of",
    "equal items, and a GIF's NAME_delays[] in milliseconds. Crop, rotate, flip,",
    "resize or fit, and canvas apply in that order to each item.",
    "",
    "Exit status: 0 on success, 1 when a picture cannot be loaded or converted or the",
    "output cannot be written, 2 for a usage error.",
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

constexpr Choice<SourceLayout> kLayouts[] = {{"pages", SourceLayout::Pages},
                                             {"columns", SourceLayout::Columns},
                                             {"rows", SourceLayout::Rows},
                                             {"xbm", SourceLayout::Xbm}};
constexpr Choice<SourceStyle> kStyles[] = {{"classic", SourceStyle::Classic},
                                           {"progmem", SourceStyle::Progmem},
                                           {"const", SourceStyle::Const}};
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

// Megabytes: a terabyte is beyond any picture of 16384 x 16384 pixels.
constexpr std::int32_t kLargestMemory = 1 << 20;

// Reads the options one by one: "--name VALUE", "--name=VALUE", "-o VALUE", "-oVALUE";
// "--" ends the options.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    CommandLine Read()
    {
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
        // The options that load pictures or change their pixels, which a decoded array has
        // already.
        std::vector<std::string> pixelOptions;
        bool optionsEnded = false;
        bool threshold = false;
        std::optional<OneBitRule> dither;
        std::optional<std::string> fontFile;
        FontJob font;
        font.characters = ParseCharacterSet("32-126");
        // "display" for the --display panel.
        std::optional<std::string> fit;
        std::optional<std::string> canvas;
        PictureOperations& operations = command.conversion.operations;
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
            given_.push_back(option_);
            if (option_ == "-h" || option_ == "--help") {
                RefuseValue();
                command.action = CommandLine::Action::Help;
                return command;
            }
            if (option_ == "--version") {
                RefuseValue();
                command.action = CommandLine::Action::Version;
                return command;
            }
            if (option_ == "-o" || option_ == "--output") {
                command.output = Value();
                if (command.output.empty())
                    throw Exception("option " + option_ + " needs a file name");
                if (command.output == "-")
                    command.output.clear();
            } else if (option_ == "--style") {
                style = ParseChoice(Value(), "style", kStyles);
            } else if (option_ == "--name") {
                name = Value();
            } else if (option_ == "--crlf") {
                RefuseValue();
                command.crlf = true;
            } else if (option_ == "--layout") {
                layout = ParseChoice(Value(), "layout", kLayouts);
            } else if (option_ == "--chip-width") {
                chipWidth = ParseNumber(Value(), "chip width", 1, kLargestWidth);
            } else if (option_ == "--ram-width") {
                ramWidth = ParseNumber(Value(), "RAM width", 1, kLargestWidth);
            } else if (option_ == "--offset") {
                offset = ParseNumber(Value(), "offset", 0, kLargestWidth);
            } else if (option_ == "--display") {
                preset = &ParseNamed(Value(), "display", Displays());
            } else if (option_ == "--for") {
                target = &ParseNamed(Value(), "target", Targets());
            } else if (option_ == "--name-from-file") {
                pixelOptions.push_back(option_);
                RefuseValue();
                nameFromFile = true;
            } else if (option_ == "--art") {
                RefuseValue();
                command.conversion.source.art = true;
            } else if (option_ == "--preview") {
                pixelOptions.push_back(option_);
                command.preview = Value();
                if (command.preview.empty())
                    throw Exception("option " + option_ + " needs a file name");
                command.previewFormat = ParsePictureName(command.preview, "preview file");
                command.conversion.preview = true;
            } else if (option_ == "--max-memory") {
                command.conversion.memory.bytes =
                    std::uint64_t(ParseNumber(Value(), "memory limit", 1, kLargestMemory)) << 20;
            } else if (option_ == "--threshold") {
                pixelOptions.push_back(option_);
                command.conversion.oneBit.threshold = ParseNumber(Value(), "threshold", 0, 256);
                threshold = true;
            } else if (option_ == "--dither") {
                pixelOptions.push_back(option_);
                dither = ParseChoice(Value(), "dither", kDithers);
            } else if (option_ == "--background") {
                pixelOptions.push_back(option_);
                command.conversion.oneBit.background =
                    ParseChoice(Value(), "background", kBackgrounds);
            } else if (option_ == "--invert") {
                pixelOptions.push_back(option_);
                RefuseValue();
                command.conversion.oneBit.invert = true;
            } else if (option_ == "--pad") {
                pixelOptions.push_back(option_);
                RefuseValue();
                command.conversion.oneBit.pad = true;
            } else if (option_ == "--compress") {
                pixelOptions.push_back(option_);
                const std::string method = Value();
                if (method != "rle")
                    throw Exception("unknown compression " + Quote(method, Quoting::Always) +
                                    " (rle)");
                command.conversion.compressRle = true;
            } else if (option_ == "--emit-decoder") {
                pixelOptions.push_back(option_);
                command.emitDecoder = Value();
                if (command.emitDecoder.empty())
                    throw Exception("option " + option_ + " needs a file name");
            } else if (option_ == "--decode") {
                decode = Value();
                if (decode->empty())
                    throw Exception("option " + option_ + " needs a file name");
            } else if (option_ == "--width") {
                width = ParseNumber(Value(), "width", 1, kMaxSide);
            } else if (option_ == "--height") {
                height = ParseNumber(Value(), "height", 1, kMaxSide);
            } else if (option_ == "--font") {
                if (fontFile)
                    throw Exception("one --font per run");
                fontFile = Value();
                if (fontFile->empty())
                    throw Exception("option " + option_ + " needs a file name");
            } else if (option_ == "--size") {
                font.font.size = ParseNumber(Value(), "size", 1, kLargestSize);
            } else if (option_ == "--chars") {
                font.characters = ParseCharacterSet(Value());
            } else if (option_ == "--chars-from") {
                font.charactersFile = Value();
                if (font.charactersFile->empty())
                    throw Exception("option " + option_ + " needs a file name");
                font.shownCharactersFile = Quote(*font.charactersFile);
            } else if (option_ == "--skip-missing") {
                RefuseValue();
                font.font.skipMissing = true;
            } else if (option_ == "--font-format") {
                font.source.format = ParseChoice(Value(), "font format", kFontFormats);
            } else if (option_ == "--sample") {
                const std::string sample = Value();
                font.sample = DecodeUtf8(sample, "--sample");
                if (font.sample.empty())
                    throw Exception("option --sample needs some text");
            } else if (option_ == "--frames") {
                RefuseValue();
                pixelOptions.push_back(option_);
                command.conversion.items.frames = true;
            } else if (option_ == "--tile") {
                pixelOptions.push_back(option_);
                Once(command.conversion.items.tile.has_value());
                command.conversion.items.tile = ParseSize(Value(), "tile size");
            } else if (option_ == "--table") {
                pixelOptions.push_back(option_);
                command.conversion.table = Value();
                CheckArrayName(command.conversion.table);
            } else if (option_ == "--crop") {
                pixelOptions.push_back(option_);
                Once(operations.crop.has_value());
                operations.crop = ParseCrop(Value());
            } else if (option_ == "--rotate") {
                pixelOptions.push_back(option_);
                Once(operations.rotate != 0);
                operations.rotate = ParseRotation(Value());
            } else if (option_ == "--flip") {
                pixelOptions.push_back(option_);
                Once(operations.flip != Flip::None);
                operations.flip = ParseChoice(Value(), "flip", kFlips);
            } else if (option_ == "--resize") {
                pixelOptions.push_back(option_);
                Once(operations.resize.has_value());
                operations.resize = ParseSize(Value(), "size");
            } else if (option_ == "--fit") {
                pixelOptions.push_back(option_);
                Once(fit.has_value());
                fit = Value();
            } else if (option_ == "--canvas") {
                pixelOptions.push_back(option_);
                Once(canvas.has_value());
                canvas = Value();
            } else {
                throw Exception("unknown option " + Quote(option_, Quoting::Always));
            }
        }
        if (name && !decode)
            CheckArrayName(*name);
        if (fontFile) {
            font.file = *fontFile;
            font.shownName = Quote(*fontFile);
            ReadFontOptions(command, std::move(font), target, name, layout, style, threshold);
            return command;
        }
        for (const std::string_view option : kFontOnly)
            if (Given(option))
                throw Exception(std::string(option) + " needs --font");
        if (decode) {
            if (!command.pictures.empty())
                throw Exception("--decode reads no PICTURE, but " +
                                Quote(command.pictures.front().file, Quoting::Always) +
                                " is given");
            if (!pixelOptions.empty())
                throw Exception("--decode cannot be combined with " + pixelOptions.front());
            if (command.output.empty())
                throw Exception("--decode needs -o PICTURE, a .pbm or .png file");
            command.previewFormat = ParsePictureName(command.output, "picture file");
            if (target != nullptr) {
                if (layout)
                    throw Exception("--for cannot be combined with --layout");
                layout = target->layout;
            }
            DecodeOptions& options = command.decode;
            if (preset != nullptr) {
                RefuseWithDisplay(chipWidth, ramWidth, offset);
                if (layout.value_or(SourceLayout::Pages) == SourceLayout::Pages &&
                    (preset->chipWidth > 0 || preset->ramWidth > 0)) {
                    layout = SourceLayout::Pages;
                    chipWidth = preset->chipWidth;
                    ramWidth = preset->ramWidth;
                    offset = preset->offset;
                }
            } else {
                CheckPageGeometry(layout.value_or(SourceLayout::Pages), chipWidth, ramWidth,
                                  offset);
            }
            options.layout = layout;
            options.chipWidth = chipWidth.value_or(0);
            options.ramWidth = ramWidth.value_or(0);
            options.offset = offset.value_or(0);
            options.name = name.value_or("");
            options.width = width.value_or(0);
            options.height = height.value_or(0);
            options.memory = command.conversion.memory;
            command.decodeFile = *decode;
            command.action = CommandLine::Action::Decode;
            return command;
        }
        for (const auto& [given, option] :
             {std::pair{width.has_value(), "--width"}, {height.has_value(), "--height"}})
            if (given)
                throw Exception(std::string(option) + " applies to --decode only");
        if (command.pictures.empty() && command.emitDecoder.empty())
            throw Exception("no PICTURE given");
        if (target != nullptr) {
            for (const auto& [given, option] :
                 {std::pair{layout.has_value(), "--layout"}, {style.has_value(), "--style"}})
                if (given)
                    throw Exception("--for cannot be combined with " + std::string(option));
            layout = target->layout;
            style = target->style;
        }
        SourceOptions& source = command.conversion.source;
        source.style = style.value_or(kDefaultStyle);
        source.layout = layout.value_or(SourceLayout::Pages);
        if (preset != nullptr) {
            RefuseWithDisplay(chipWidth, ramWidth, offset);
            command.conversion.display = preset;
            // The controller's RAM geometry is the page layout's; any layout keeps its panel.
            if (source.layout == SourceLayout::Pages) {
                source.chipWidth = preset->chipWidth;
                source.ramWidth = preset->ramWidth;
                source.offset = preset->offset;
            }
        } else {
            CheckPageGeometry(source.layout, chipWidth, ramWidth, offset);
            source.chipWidth = chipWidth.value_or(0);
            source.ramWidth = ramWidth.value_or(0);
            source.offset = offset.value_or(0);
        }
        if (fit && operations.resize)
            throw Exception("--fit cannot be combined with --resize");
        if (fit)
            operations.fit = ParseDisplaySize(*fit, "--fit", preset, false);
        if (canvas)
            operations.canvas = ParseDisplaySize(*canvas, "--canvas", preset, true);
        if (nameFromFile && name)
            throw Exception("--name cannot be combined with --name-from-file");
        NamePictures(command, name, nameFromFile);
        CheckDeclaredNames(command.pictures, command.conversion);
        // Only the bands of the page and column layouts need a height of a multiple of 8.
        if (command.conversion.source.layout == SourceLayout::Rows ||
            command.conversion.source.layout == SourceLayout::Xbm)
            command.conversion.oneBit.pad = false;
        if (dither)
            command.conversion.oneBit.rule = *dither;
        else if (threshold)
            command.conversion.oneBit.rule = OneBitRule::Threshold;
        return command;
    }

private:
    static void RefuseWithDisplay(const std::optional<std::int32_t>& chipWidth,
                                  const std::optional<std::int32_t>& ramWidth,
                                  const std::optional<std::int32_t>& offset)
    {
        for (const auto& [given, option] : {std::pair{chipWidth.has_value(), "--chip-width"},
                                            {ramWidth.has_value(), "--ram-width"},
                                            {offset.has_value(), "--offset"}})
            if (given)
                throw Exception("--display cannot be combined with " + std::string(option));
    }

    static void CheckPageGeometry(SourceLayout layout, const std::optional<std::int32_t>& chipWidth,
                                  const std::optional<std::int32_t>& ramWidth,
                                  const std::optional<std::int32_t>& offset)
    {
        if (offset && !ramWidth)
            throw Exception("--offset needs --ram-width");
        if (chipWidth && ramWidth)
            throw Exception("--chip-width cannot be combined with --ram-width");
        if (layout != SourceLayout::Pages)
            for (const auto& [given, option] : {std::pair{chipWidth.has_value(), "--chip-width"},
                                                {ramWidth.has_value(), "--ram-width"}})
                if (given)
                    throw Exception(std::string(option) + " applies to the page layout only");
    }

    static constexpr std::string_view kFontOnly[] = {
        "--size", "--chars", "--chars-from", "--skip-missing", "--font-format", "--sample"};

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
        for (const std::string_view option :
             {"--dither",     "--background", "--pad",    "--display",
              "--chip-width", "--ram-width",  "--offset", "--name-from-file",
              "--decode",     "--width",      "--height", "--frames",
              "--tile",       "--table",      "--crop",   "--rotate",
              "--flip",       "--resize",     "--fit",    "--canvas"})
            if (Given(option))
                throw Exception(std::string(option) + " does not apply to --font");
        if (Given("--chars") && Given("--chars-from"))
            throw Exception("--chars cannot be combined with --chars-from");
        if (target != nullptr) {
            const std::string option = "--for " + std::string(target->name);
            if (Given("--font-format") && font.source.format != target->fontFormat)
                throw Exception(option + " cannot be combined with --font-format " +
                                std::string(FontFormatName(font.source.format)));
            font.source.format = target->fontFormat;
        }
        if (font.source.format != FontFormat::Cells)
            for (const std::string_view option : {"--layout", "--style", "--compress"})
                if (Given(option))
                    throw Exception(std::string(option) + " applies to the cells format only");
        if (!font.sample.empty() && command.preview.empty())
            throw Exception("--sample needs --preview");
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

    // The operations are each applied once.
    void Once(bool given) const
    {
        if (given)
            throw Exception("option " + option_ + " given twice");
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

    std::string Value()
    {
        if (attached_)
            return *attached_;
        if (next_ + 1 >= arguments_.size())
            throw Exception("option " + option_ + " needs a value");
        return arguments_[++next_];
    }

    void RefuseValue() const
    {
        if (attached_)
            throw Exception("option " + option_ + " takes no value");
    }

    const std::vector<std::string>& arguments_;
    std::vector<std::string> given_;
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

std::span<const std::string_view> UsageLines()
{
    return kUsage;
}
