#include "cli/CommandLine.h"
#include "cli/Quote.h"
#include "cli/TextOutput.h"
#include "encoding/AvrSource.h"
#include "encoding/PagePacking.h"
#include "picture/LoadPicture.h"
#include "platform/Exception.h"

#include <cassert>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// What the conversion reads of a picture: its header until its pixels are decoded.
class PictureAdapter final : public PictureBitmap {
public:
    explicit PictureAdapter(const PictureHeader& header)
        : width_(header.width), height_(header.height), oneBit_(header.oneBit)
    {
    }
    explicit PictureAdapter(const Picture& picture)
        : width_(picture.width), height_(picture.height), oneBit_(picture.IsOneBit()),
          picture_(&picture)
    {
    }

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    bool IsMonochrome() const override { return oneBit_; }
    std::uint32_t PixelColor(std::int32_t x, std::int32_t y) const override
    {
        assert(picture_);
        return PixelRgba(*picture_, x, y) & 0xFFFFFF;
    }
    PackedRows Packed() const override
    {
        if (!picture_ || !picture_->IsOneBit())
            return {};
        return {picture_->pixels.data(),
                picture_->stride,
                {picture_->palette[0] & 0xFFFFFF, picture_->palette[1] & 0xFFFFFF}};
    }

private:
    std::int32_t width_;
    std::int32_t height_;
    bool oneBit_;
    const Picture* picture_ = nullptr;
};

void WriteLines(std::span<const std::string_view> lines)
{
    TextOutput output({}, false);
    for (const std::string_view line : lines)
        output.AddLine(line);
    output.Finish();
}

// Writing the source over the picture it came from would lose the picture.
void RefuseReplacingPicture(const CommandLine& command)
{
    struct stat picture {};
    struct stat output {};
    if (command.output.empty() || ::stat(command.picture.c_str(), &picture) != 0 ||
        ::stat(command.output.c_str(), &output) != 0)
        return;
    if (picture.st_dev == output.st_dev && picture.st_ino == output.st_ino)
        throw Exception(Quote(command.output) + ": the output would replace the picture");
}

// A refusal of the picture names it at the front, as it was given; messages show it
// quoted.
std::string QuotePictureName(std::string message, const std::string& picture)
{
    if (!picture.empty() && message.starts_with(picture + ": "))
        message.replace(0, picture.size(), Quote(picture));
    return message;
}

} // namespace

int main(int argc, char* argv[])
{
    // How a failure is reported depends on how far the run got: while the arguments
    // are read it is a usage error; a refusal of the picture's content does not name
    // the picture, so its name is put in front.
    int failure = kUsageError;
    std::string pictureName;
    std::string subject;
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

        // A picture that its header shows to be unfit is refused before it is decoded.
        pictureName = command.picture;
        PictureLoader loader(command.picture);
        subject = Quote(command.picture) + ": ";
        CheckPicture(PictureAdapter(loader.Header()));
        subject.clear();
        const Picture picture = loader.Decode();
        const PictureAdapter bitmap(picture);
        subject = Quote(command.picture) + ": ";
        CheckPicture(bitmap);
        subject.clear();
        RefuseReplacingPicture(command);

        TextOutput output(command.output, command.crlf);
        GenerateSource(
            bitmap, command.picture, [&output](const std::string& line) { output.AddLine(line); },
            command.source);
        output.Finish();
        return 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "lcdpage-convert: %sout of memory\n", subject.c_str());
        return kFailed;
    } catch (const std::exception& error) {
        // Exception's what() is its message.
        std::fprintf(stderr, "lcdpage-convert: %s%s\n", subject.c_str(),
                     QuotePictureName(error.what(), pictureName).c_str());
        if (failure == kUsageError)
            std::fputs("Try 'lcdpage-convert --help' for more information.\n", stderr);
        return failure;
    }
}
