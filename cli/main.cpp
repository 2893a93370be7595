#include "cli/CommandLine.h"
#include "cli/TextOutput.h"
#include "encoding/AvrSource.h"
#include "encoding/PagePacking.h"
#include "platform/Exception.h"
#include "platform/Graphics.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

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
        throw Exception(command.output + ": the output would replace the picture");
}

} // namespace

int main(int argc, char* argv[])
{
    // How a failure is reported depends on how far the run got: while the arguments
    // are read it is a usage error; a refusal of the picture's content does not name
    // the picture, so its name is put in front.
    int failure = kUsageError;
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

        TPicture picture;
        picture.LoadFromFile(command.picture);
        const BitmapPicture bitmap(picture.Bitmap());
        subject = command.picture + ": ";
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
        std::fprintf(stderr, "lcdpage-convert: %s%s\n", subject.c_str(), error.what());
        if (failure == kUsageError)
            std::fputs("Try 'lcdpage-convert --help' for more information.\n", stderr);
        return failure;
    }
}
