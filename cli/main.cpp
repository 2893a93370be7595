#include "base/Exception.h"
#include "cli/CommandLine.h"
#include "cli/Quote.h"
#include "cli/TextOutput.h"
#include "encoding/AvrSource.h"
#include "encoding/OneBit.h"
#include "encoding/PictureView.h"
#include "picture/LoadPicture.h"
#include "picture/PictureWriter.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// What a picture's header tells of the one-bit picture the conversion will see: its
// size, padded when asked, and whether it will be one-bit. Its pixels are never read.
class HeaderBitmap final : public PictureBitmap {
public:
    HeaderBitmap(const PictureHeader& header, const OneBitOptions& oneBit)
        : width_(header.width), height_(OneBitHeight(header.height, oneBit)),
          oneBit_(header.oneBit || oneBit.rule != OneBitRule::AsStored)
    {
    }

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    bool IsMonochrome() const override { return oneBit_; }
    std::uint32_t PixelColor(std::int32_t, std::int32_t) const override
    {
        assert(false && "a header has no pixels");
        return 0;
    }

private:
    std::int32_t width_;
    std::int32_t height_;
    bool oneBit_;
};

// After the refusals, once, when a picture was refused for not being one-bit.
constexpr const char* kOneBitHint = "--threshold N or --dither METHOD makes any picture one-bit.\n";

void WriteLines(std::span<const std::string_view> lines)
{
    TextOutput output({}, false);
    for (const std::string_view line : lines)
        output.AddLine(line);
    output.Finish();
}

// Writing the source or the preview over a picture it came from would lose the picture.
void RefuseReplacingPictures(const CommandLine& command)
{
    for (const std::string* written : {&command.output, &command.preview}) {
        struct stat target {};
        if (written->empty() || ::stat(written->c_str(), &target) != 0)
            continue;
        for (const CommandLine::Input& input : command.pictures) {
            struct stat picture {};
            if (::stat(input.file.c_str(), &picture) == 0 && picture.st_dev == target.st_dev &&
                picture.st_ino == target.st_ino)
                throw Exception(Quote(*written) + ": the output would replace the picture");
        }
    }
}

// A display's controller shows nothing beyond its panel.
void CheckDisplay(const PictureBitmap& bitmap, const std::optional<Display>& display)
{
    if (!display)
        return;
    if ((display->width > 0 && bitmap.Width() > display->width) ||
        bitmap.Height() > display->height)
        throw Exception("picture is larger than the " + display->name + "'s " +
                        (display->width > 0 ? std::to_string(display->width) : "any width") +
                        " x " + std::to_string(display->height) + " pixels");
}

// A refusal of a picture names it at the front, quoted. The picture readers' messages
// name it already, as it was given; the conversion's do not.
std::string RefusalMessage(std::string_view message, const std::string& picture)
{
    if (message.starts_with(picture + ": "))
        message.remove_prefix(picture.size() + 2);
    return Quote(picture) + ": " + std::string(message);
}

} // namespace

int main(int argc, char* argv[])
{
    // While the arguments are read, a failure is a usage error.
    int failure = kUsageError;
    try {
        const CommandLine command =
            ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        failure = kFailed;
        switch (command.action) {
        case CommandLine::Action::Help:
            WriteLines(UsageLines());
            return 0;
        case CommandLine::Action::Version:
            WriteLines({{"lcdpage-convert " LCDPAGE_VERSION}});
            return 0;
        case CommandLine::Action::Convert:
            break;
        }

        // Every picture is loaded and checked before anything is written, so that a
        // refusal of any of them leaves the output as it was; each refusal is reported.
        // A picture that its header shows to be unfit is refused before it is decoded.
        std::vector<Picture> pictures;
        // Each picture's height as loaded, before --pad.
        std::vector<std::int32_t> heights;
        bool refused = false;
        bool notOneBit = false;
        for (const CommandLine::Input& input : command.pictures) {
            const auto check = [&](const PictureBitmap& bitmap) {
                CheckDisplay(bitmap, command.display);
                CheckSource(bitmap, command.source);
            };
            try {
                PictureLoader loader(input.file);
                if (command.oneBit.rule == OneBitRule::AsStored && !loader.Header().oneBit) {
                    notOneBit = true;
                    throw Exception("Only monochrome images can be processed");
                }
                check(HeaderBitmap(loader.Header(), command.oneBit));
                // The decoded picture is let go once it is made one-bit.
                std::int32_t height = 0;
                Picture oneBit = [&] {
                    Picture decoded = loader.Decode();
                    height = decoded.height;
                    return MakeOneBit(std::move(decoded), command.oneBit);
                }();
                check(PictureView(oneBit));
                heights.push_back(height);
                pictures.push_back(std::move(oneBit));
            } catch (const std::bad_alloc&) {
                std::fprintf(stderr, "lcdpage-convert: %s\n",
                             RefusalMessage("out of memory", input.file).c_str());
                refused = true;
            } catch (const std::exception& error) {
                std::fprintf(stderr, "lcdpage-convert: %s\n",
                             RefusalMessage(error.what(), input.file).c_str());
                refused = true;
            }
        }
        if (refused) {
            if (notOneBit)
                std::fputs(kOneBitHint, stderr);
            return kFailed;
        }
        RefuseReplacingPictures(command);

        // The preview and the text are both written whole beside their places before
        // either is put there, so that a failure to make one leaves both files as they
        // were.
        std::optional<TextOutput> preview;
        if (!command.preview.empty()) {
            const std::vector<std::uint8_t> file = command.previewFormat == PreviewFormat::Png
                                                       ? WritePngFile(pictures.front())
                                                       : WritePbmFile(pictures.front());
            preview.emplace(command.preview, false);
            preview->AddBytes({reinterpret_cast<const char*>(file.data()), file.size()});
        }
        TextOutput output(command.output, command.crlf);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            SourceOptions options = command.source;
            options.name = command.pictures[i].arrayName;
            options.includeLine = i == 0;
            if (i > 0)
                output.AddLine("");
            GenerateSource(
                PictureView(pictures[i]), command.pictures[i].file,
                [&output](const std::string& line) { output.AddLine(line); }, options);
        }
        if (preview)
            preview->Close();
        output.Close();
        if (preview)
            preview->Finish();
        output.Finish();
        for (std::size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i].height != heights[i])
                std::fprintf(stderr, "lcdpage-convert: %s: padded from %d to %d rows\n",
                             Quote(command.pictures[i].file).c_str(), static_cast<int>(heights[i]),
                             static_cast<int>(pictures[i].height));
        return 0;
    } catch (const std::bad_alloc&) {
        std::fputs("lcdpage-convert: out of memory\n", stderr);
        return kFailed;
    } catch (const std::exception& error) {
        // Exception's what() is its message.
        std::fprintf(stderr, "lcdpage-convert: %s\n", error.what());
        if (failure == kUsageError)
            std::fputs("Try 'lcdpage-convert --help' for more information.\n", stderr);
        return failure;
    }
}
