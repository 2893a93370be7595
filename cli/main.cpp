#include "base/Exception.h"
#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "cli/Paths.h"
#include "cli/TextOutput.h"
#include "driver/Pipeline.h"
#include "output/DecoderHeader.h"
#include "sources/picture/PictureFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// The CMake functions set LCDPAGE_CALLER, so that a step names their arguments.
const StepWording kWording = StepWordingFor(std::getenv("LCDPAGE_CALLER"));

void WriteLines(const std::vector<std::string>& lines)
{
    TextOutput output({}, false);
    for (const std::string& line : lines)
        output.AddLine(line);
    output.Finish();
}

void Report(const PictureMessage& message)
{
    std::fprintf(stderr, "lcdpage-convert: %s\n", PictureMessageLine(message).c_str());
}

// The preview and the text are both written whole beside their places before either is
// put there, so that a failure to make one leaves both files as they were.
void WriteOutputs(const CommandLine& command, const Picture* previewPicture,
                  const std::function<void(const AddLineFunction&)>& writeText)
{
    std::optional<TextOutput> preview;
    if (previewPicture != nullptr) {
        const std::vector<std::uint8_t> file = PreviewFile(*previewPicture, command.previewFormat);
        preview.emplace(command.preview, false);
        preview->AddBytes({reinterpret_cast<const char*>(file.data()), file.size()});
        preview->Close();
    }
    TextOutput output(command.output, command.crlf);
    writeText([&output](const std::string& line) { output.AddLine(line); });
    if (preview)
        TextOutput::PutInPlace({&*preview, &output});
    else
        output.Finish();
}

// Reports a refused run's messages and what would make it convert.
int Refused(const std::vector<PictureMessage>& refusals)
{
    for (const PictureMessage& refusal : refusals)
        Report(refusal);
    for (const NextStep& step : RefusalSteps(refusals))
        std::fprintf(stderr, "%s\n", StepSentence(step, kWording).c_str());
    return kFailed;
}

int ConvertPictureFiles(const CommandLine& command)
{
    // Into a temporary file, a picture's text is written as it is decoded; a refusal on
    // the way leaves the output as it was.
    if (StreamsConversion(command.pictures, command.conversion)) {
        TextOutput output(command.output, command.crlf, TextOutput::Placing::BesideOnly);
        if (output.Temporary()) {
            const StreamedConversion conversion =
                ConvertStreamed(command.pictures.front(), command.conversion,
                                [&output](const std::string& line) { output.AddLine(line); });
            if (conversion.refusal)
                return Refused({*conversion.refusal});
            output.Finish();
            for (const PictureMessage& note : conversion.notes)
                Report(note);
            return 0;
        }
    }
    // Every picture is loaded and checked before anything is written, so that a refusal
    // of any of them leaves the output as it was.
    const Conversion conversion = ConvertPictures(command.pictures, command.conversion);
    if (!conversion.refusals.empty())
        return Refused(conversion.refusals);
    std::vector<PictureMessage> sizes;
    std::optional<Picture> preview;
    if (!command.preview.empty())
        preview = PreviewPicture(conversion.items.front());
    WriteOutputs(command, preview ? &*preview : nullptr, [&](const AddLineFunction& addLine) {
        sizes = WriteSource(conversion.items, command.conversion, addLine);
    });
    for (const PictureMessage& note : ConversionNotes(conversion.items))
        Report(note);
    for (const PictureMessage& note : sizes)
        Report(note);
    return 0;
}

int ConvertFontFile(const FontJob& job, const CommandLine& command)
{
    const ConvertedFont converted = ConvertFont(job);
    std::optional<Picture> preview;
    if (!command.preview.empty())
        preview = FontPreviewPicture(converted, job);
    WriteOutputs(command, preview ? &*preview : nullptr,
                 [&](const AddLineFunction& addLine) { WriteFontText(converted, job, addLine); });
    for (const std::string& note : converted.notes)
        Report({job.file, note});
    return 0;
}

void WriteFile(const std::string& file, std::span<const char> bytes)
{
    TextOutput output(file, false);
    output.AddBytes({bytes.data(), bytes.size()});
    output.Finish();
}

int Run(const CommandLine& command)
{
    if (command.action == CommandLine::Action::Decode) {
        const DecodedFile decoded =
            DecodeSourceFile(command.decodeFile, command.decode, command.previewFormat);
        WriteFile(command.output,
                  {reinterpret_cast<const char*>(decoded.picture.data()), decoded.picture.size()});
        for (const PictureMessage& note : decoded.notes)
            Report(note);
    } else if (command.font) {
        if (const int status = ConvertFontFile(*command.font, command); status != 0)
            return status;
    } else if (!command.pictures.empty()) {
        if (const int status = ConvertPictureFiles(command); status != 0)
            return status;
    }
    if (!command.emitDecoder.empty())
        WriteFile(command.emitDecoder, DecoderHeader());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // While the arguments are read and their files compared, a failure is a usage error.
    int failure = kUsageError;
    try {
        const CommandLine command =
            ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        RefuseSharedFiles(command);
        failure = kFailed;
        switch (command.action) {
        case CommandLine::Action::Help:
            WriteLines(UsageLines());
            return 0;
        case CommandLine::Action::Version:
            WriteLines({"lcdpage-convert " LCDPAGE_VERSION});
            return 0;
        case CommandLine::Action::Convert:
        case CommandLine::Action::Decode:
            return Run(command);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        std::fputs("lcdpage-convert: out of memory\n", stderr);
        return kFailed;
    } catch (const std::exception& error) {
        const auto* refusal = dynamic_cast<const Exception*>(&error);
        std::fprintf(stderr, "lcdpage-convert: %s\n",
                     refusal != nullptr ? ErrorText(*refusal, kWording).c_str() : error.what());
        if (failure == kUsageError)
            std::fputs("Try 'lcdpage-convert --help' for more information.\n", stderr);
        return failure;
    }
}
