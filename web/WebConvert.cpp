// The page's one way into the converter, run in the page's worker: its options, as
// lcdpage-convert's command line takes them, and the bytes of the pictures or of a font;
// back come the text of standard output, or the messages of standard error, and the
// one-bit pictures to show.

#include "base/Exception.h"
#include "base/Quote.h"
#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "driver/Display.h"
#include "driver/Driver.h"
#include "output/Output.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using emscripten::val;

namespace {

// The readers open pictures and fonts by name, so the page's files become files of the
// in-memory file system, named as the person's files are, for the text's comment lines.
constexpr const char* kFileFolder = "/files";

// The name of the file on the command line.
std::string WriteFile(const val& file)
{
    // As a shell user would write it: a bare - is standard input.
    std::string name = file["name"].as<std::string>();
    if (name == "-")
        name = "./-";
    // Into the file system as they are: the file's node takes the worker's bytes, which
    // nothing writes to, without a copy. A failure there (memory) is the worker's own.
    val options = val::object();
    options.set("canOwn", true);
    val::module_property("FS").call<void>("writeFile", name, file["bytes"], options);
    return name;
}

// files: the pictures, or the one font file with font set; and any file that an option
// names (option set, --chars-from's), which is written but given no argument. A picture's
// arrayName, when not empty, is the name the page gives its array; the others are left
// empty in names.
void WriteFiles(const val& files, bool font, std::vector<std::string>& arguments,
                std::vector<std::string>& names)
{
    std::filesystem::create_directory(kFileFolder);
    std::filesystem::current_path(kFileFolder);
    std::vector<std::string> given;
    const auto count = files["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) {
        const val file = files[i];
        if (file["option"].isString()) {
            WriteFile(file);
            continue;
        }
        given.push_back(WriteFile(file));
        names.push_back(file["arrayName"].isString() ? file["arrayName"].as<std::string>() : "");
    }
    if (font) {
        arguments.push_back("--font");
        arguments.push_back(given.front());
        return;
    }
    // A file name that starts with '-' is still a picture.
    arguments.push_back("--");
    arguments.insert(arguments.end(), given.begin(), given.end());
}

std::string CommandText(const std::vector<std::string>& arguments)
{
    std::string text = "lcdpage-convert";
    for (const std::string& argument : arguments)
        text += " " + Quote(argument);
    return text;
}

// The most pixels a preview is sent with, as the page draws no larger canvas: a picture of
// 16384 x 16384 would take 256 MB here and a GB in the page.
constexpr std::uint64_t kPreviewPixels = 4096 * 4096;

// A copy out of the module's memory, in one piece, for the worker to hand to the page.
template <typename Value> val Copied(const Value* values, std::size_t count)
{
    return val(emscripten::typed_memory_view(count, values)).call<val>("slice");
}

// (width + 7) / 8 bytes a row, the leftmost pixel in bit 7, a 1 bit black in the one-bit
// picture, as the text has it: a 4096 x 4096 picture's 2 MB in a few milliseconds.
val Bits(const Picture& picture)
{
    const std::size_t stride = (static_cast<std::size_t>(picture.width) + 7) / 8;
    const std::size_t size = stride * static_cast<std::size_t>(picture.height);
    const bool oneBit = picture.storedBits == 1;
    const auto black = [&picture](std::size_t value) {
        return (picture.palette[value] & 0xFFFFFF) == 0;
    };
    // A byte of the picture as bits of black: as it is, inverted, all or none.
    const std::uint8_t keep = oneBit && black(1) != black(0) ? 0xFF : 0x00;
    const std::uint8_t flip = oneBit && black(0) ? 0xFF : 0x00;
    if (keep == 0xFF && flip == 0x00 && picture.stride == stride)
        return Copied(picture.pixels.data(), size);
    std::vector<std::uint8_t> bits(size, 0);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* out = bits.data() + static_cast<std::size_t>(y) * stride;
        if (oneBit) {
            const std::uint8_t* row =
                picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride;
            for (std::size_t k = 0; k < stride; ++k)
                out[k] = static_cast<std::uint8_t>((row[k] & keep) ^ flip);
            continue;
        }
        for (std::int32_t x = 0; x < picture.width; ++x)
            if ((PixelRgba(picture, x, y) & 0xFFFFFF) == 0)
                out[x >> 3] = static_cast<std::uint8_t>(out[x >> 3] | 0x80 >> (x & 7));
    }
    return Copied(bits.data(), bits.size());
}

// A grey or colour picture's own colours, RGBA bytes a pixel, for the page to draw as
// they are.
val Colours(const Picture& picture)
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(picture.width) *
                 static_cast<std::size_t>(picture.height) * 4);
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t colour = PixelRgba(picture, x, y);
            for (const int shift : {0, 8, 16})
                rgba.push_back(static_cast<std::uint8_t>(colour >> shift));
            rgba.push_back(255);
        }
    val copy = val::global("Uint8Array").new_(rgba.size());
    copy.call<void>("set", val(emscripten::typed_memory_view(rgba.size(), rgba.data())));
    return copy;
}

void SetBits(val& preview, const Picture& picture)
{
    if (static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height) >
        kPreviewPixels)
        return;
    preview.set("bits", Bits(picture));
    if (!picture.IsOneBit())
        preview.set("rgba", Colours(picture));
}

// A table's items side by side, each a panel of their own size; a picture on the display's
// panel, whose width is the picture's for a display of any width.
val Previews(const std::vector<ConvertedItem>& items, const Display* display)
{
    val previews = val::array();
    for (const ConvertedItem& item : items) {
        const Picture picture = PreviewPicture(item);
        const bool onPanel = display != nullptr && !item.table;
        val preview = val::object();
        preview.set("name", item.arrayName);
        preview.set("items",
                    static_cast<unsigned>(std::max(item.pictures.size(), item.levels.size())));
        preview.set("width", picture.width);
        preview.set("height", picture.height);
        SetBits(preview, picture);
        preview.set("panelWidth", onPanel && display->width != 0 ? display->width : picture.width);
        preview.set("panelHeight", onPanel ? display->height : picture.height);
        // The items one by one, for the page to play, with a GIF's delays in milliseconds,
        // within as many pixels as a preview.
        if (item.table && !item.pictures.empty() && !preview["bits"].isUndefined()) {
            val frames = val::array();
            for (const Picture& frame : item.pictures)
                frames.call<void>("push", Bits(frame));
            val delays = val::array();
            for (const std::uint16_t delay : item.delays)
                delays.call<void>("push", delay);
            preview.set("frames", frames);
            preview.set("frameWidth", item.pictures.front().width);
            preview.set("frameHeight", item.pictures.front().height);
            preview.set("delays", delays);
        }
        previews.call<void>("push", preview);
    }
    return previews;
}

// Each { options, effect }, for the page to word by its controls.
val Steps(const std::vector<NextStep>& steps)
{
    val list = val::array();
    for (const NextStep& step : steps) {
        val options = val::array();
        for (const std::string& option : step.options)
            options.call<void>("push", option);
        val entry = val::object();
        entry.set("options", options);
        entry.set("effect", step.effect);
        list.call<void>("push", entry);
    }
    return list;
}

val Preview(const std::string& name, const Picture& picture)
{
    val preview = val::object();
    preview.set("name", name);
    preview.set("items", 1);
    preview.set("width", picture.width);
    preview.set("height", picture.height);
    SetBits(preview, picture);
    preview.set("panelWidth", picture.width);
    preview.set("panelHeight", picture.height);
    return preview;
}

// The text as the lines come, in pieces of about a megabyte copied out of the module's
// memory, so that a large text never lies whole in that memory: growing there, it would take
// fresh pages of two or three times its size, a cost that a 12 MB text felt at each first
// conversion in the page. Where each line starts is counted on the way, for the page to
// decode only the lines it shows: the writers give one line at a time, with no line end in
// it (a name's control characters are written as '?').
class TextPieces final : public RunOutput {
public:
    explicit TextPieces(bool crlf) : end_(crlf ? "\r\n" : "\n") { buffer_.reserve(2 * kPiece); }

    bool TakesTextAsItComes() override { return false; }
    void AddLine(const std::string& line) override
    {
        buffer_.append(line).append(end_);
        starts_.push_back(static_cast<std::uint32_t>(flushed_ + buffer_.size()));
        if (buffer_.size() >= kPiece)
            Flush();
    }
    void AddBytes(std::span<const std::uint8_t>) override {}
    void Finish(const std::vector<std::uint8_t>*) override {}
    // text: the pieces' UTF-8 bytes, each of whole lines; lineStarts: the offset of each
    // line in them, 0 first, and the text's size last.
    void Into(val& result)
    {
        Flush();
        result.set("text", pieces_);
        result.set("lineStarts", Copied(starts_.data(), starts_.size()));
    }

private:
    static constexpr std::size_t kPiece = 1 << 20;
    void Flush()
    {
        if (!buffer_.empty())
            pieces_.call<void>("push", Copied(reinterpret_cast<const std::uint8_t*>(buffer_.data()),
                                              buffer_.size()));
        flushed_ += buffer_.size();
        buffer_.clear();
    }
    const char* end_;
    std::string buffer_;
    std::size_t flushed_ = 0;
    std::vector<std::uint32_t> starts_{0};
    val pieces_ = val::array();
};

std::string MessageLines(const std::vector<PictureMessage>& messages)
{
    std::string text;
    for (const PictureMessage& message : messages)
        text += PictureMessageLine(message) + "\n";
    return text;
}

// The page's preview stands for --preview, which --sample needs.
constexpr const char* kSamplePreview = "sample-preview.pbm";

void ConvertFiles(std::vector<std::string> arguments, const std::vector<std::string>& names,
                  val& result)
{
    const bool sample =
        std::find(arguments.begin(), arguments.end(), "--sample") != arguments.end();
    if (sample)
        arguments.insert(arguments.begin(), {"--preview", kSamplePreview});
    CommandLine command = ParseCommandLine(arguments);
    if (command.action != CommandLine::Action::Convert || !command.output.empty() ||
        command.preview != (sample ? kSamplePreview : "") || !command.emitDecoder.empty())
        throw Exception("the page converts pictures and fonts to text: it takes no --help, "
                        "--version, --decode, --output, --preview or --emit-decoder");
    if (command.conversion.compressRle || (command.font && command.font->source.compressRle))
        result.set("decoder", std::string(DecoderHeader()));
    for (std::size_t i = 0; i < names.size() && i < command.pictures.size(); ++i)
        if (!names[i].empty())
            command.pictures[i].arrayName = names[i];
    CheckDeclaredNames(command.pictures, command.conversion);
    // The page shows the pictures themselves rather than a preview file.
    command.keepPictures = true;
    command.makePreview = false;
    TextPieces output(command.crlf);
    const RunReport report = Run(command, output);
    if (!report.refusals.empty()) {
        result.set("error", MessageLines(report.refusals));
        result.set("steps", Steps(RefusalSteps(report.refusals)));
        return;
    }
    output.Into(result);
    result.set("notes", MessageLines(report.notes));
    if (command.font) {
        val previews = val::array();
        previews.call<void>("push", Preview(report.pictureName, *report.picture));
        result.set("previews", previews);
        return;
    }
    result.set("previews", Previews(report.items, command.conversion.display));
}

// The page's answer that work fills in, or the refusal it meets: its message and the steps
// for the page to word. The conversion's files go whatever happened.
template <typename Work> val Answer(Work work)
{
    val result = val::object();
    try {
        work(result);
    } catch (const std::bad_alloc&) {
        result.set("error", std::string("out of memory\n"));
    } catch (const Exception& error) {
        result.set("error", error.Message() + "\n");
        result.set("steps",
                   Steps(error.Step() ? std::vector{*error.Step()} : std::vector<NextStep>{}));
    } catch (const std::exception& error) {
        result.set("error", std::string(error.what()) + "\n");
    }
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(kFileFolder, ignored);
    return result;
}

// { command, text, lineStarts, error, steps, notes, previews }: text is what lcdpage-convert
// writes to standard output with these options and files (TextPieces), error what it writes
// to standard error when it refuses them, without its name before each line and without the
// steps, which steps holds for the page to word. Every failure is caught here.
val Convert(const val& options, const val& files, bool font)
{
    return Answer([&](val& result) {
        std::vector<std::string> arguments = emscripten::vecFromJSArray<std::string>(options);
        std::vector<std::string> names;
        WriteFiles(files, font, arguments, names);
        result.set("command", CommandText(arguments));
        ConvertFiles(arguments, names, result);
    });
}

// The pasted text's file, named as the comment lines of the converter's text would have it.
constexpr const char* kPastedFile = "pasted.h";

// { error, steps, notes, previews }: the picture that lcdpage-convert --decode reads from
// text with these options (--layout, --width, --name, ...), as the preview of one picture.
val Decode(const val& options, const std::string& text)
{
    return Answer([&](val& result) {
        std::vector<std::string> arguments = {"--decode", kPastedFile, "-o", "pasted.pbm"};
        for (const std::string& option : emscripten::vecFromJSArray<std::string>(options))
            arguments.push_back(option);
        std::filesystem::create_directory(kFileFolder);
        std::filesystem::current_path(kFileFolder);
        // A failure there (memory) is the worker's own, as for the files.
        val::module_property("FS").call<void>("writeFile", std::string(kPastedFile), text);
        CommandLine command = ParseCommandLine(arguments);
        if (command.action != CommandLine::Action::Decode)
            throw Exception("the pasted text is read as --decode reads a C file");
        command.keepPictures = true;
        TextPieces output(false);
        const RunReport report = Run(command, output);
        result.set("notes", MessageLines(report.notes));
        val previews = val::array();
        previews.call<void>(
            "push",
            Preview(command.decode.name.empty() ? "pasted" : command.decode.name, *report.picture));
        result.set("previews", previews);
    });
}

// What the page offers for --display and --for, in the order the converter's help lists
// them.
val DisplayList()
{
    val list = val::array();
    for (const Display& display : Displays()) {
        val entry = val::object();
        entry.set("name", std::string(display.name));
        entry.set("width", display.width);
        entry.set("height", display.height);
        entry.set("pixels", std::string(display.pixels));
        list.call<void>("push", entry);
    }
    return list;
}

val TargetList()
{
    val list = val::array();
    for (const Target& target : Targets()) {
        val entry = val::object();
        entry.set("name", std::string(target.name));
        // Each format's call, the first the one it writes without --pixels.
        val calls = val::object();
        std::string first;
        if (target.TakesMono()) {
            calls.set("mono", std::string(target.drawingCall));
            first = "mono";
        }
        for (const TargetFormat& row : target.formats) {
            if (first.empty())
                first = row.pixels;
            if (calls[std::string(row.pixels)].isUndefined())
                calls.set(std::string(row.pixels), std::string(row.drawingCall));
        }
        entry.set("calls", calls);
        entry.set("firstPixels", first);
        list.call<void>("push", entry);
    }
    return list;
}

// What the page offers for --pixels, and which options each format takes, in the table's
// order.
val FormatList()
{
    val list = val::array();
    for (const PixelFormat& format : kPixelFormats) {
        val entry = val::object();
        entry.set("name", std::string(format.name));
        entry.set("colour", format.IsColour());
        entry.set("greys", format.IsColour() ? 0 : 1 << format.channelBits[0]);
        entry.set("pixelOrder", format.pixelOrder.has_value());
        entry.set("byteOrder", format.byteOrderApplies);
        list.call<void>("push", entry);
    }
    return list;
}

} // namespace

EMSCRIPTEN_BINDINGS(lcdpage)
{
    emscripten::function("convert", &Convert);
    emscripten::function("decode", &Decode);
    emscripten::function("displays", &DisplayList);
    emscripten::function("targets", &TargetList);
    emscripten::function("formats", &FormatList);
}
