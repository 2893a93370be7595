#include "base/Exception.h"
#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "cli/Paths.h"
#include "cli/TextOutput.h"
#include "driver/Driver.h"
#include "output/Output.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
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

void WriteFile(const std::string& file, std::span<const char> bytes)
{
    TextOutput output(file, false);
    output.AddBytes({bytes.data(), bytes.size()});
    output.Finish();
}

void Report(const PictureMessage& message)
{
    std::fprintf(stderr, "lcdpage-convert: %s\n", PictureMessageLine(message).c_str());
}

// The run's output and preview files. Each is written whole beside its place before
// either is put there, so that a failure to make one leaves both files as they were.
class FileOutput final : public RunOutput {
public:
    explicit FileOutput(const CommandLine& command) : command_(command) {}

    bool TakesTextAsItComes() override
    {
        text_.emplace(command_.output, command_.crlf, TextOutput::Placing::BesideOnly);
        if (text_->Temporary())
            return true;
        text_.reset();
        return false;
    }
    void AddLine(const std::string& line) override { Text().AddLine(line); }
    void AddBytes(std::span<const std::uint8_t> bytes) override
    {
        Text().AddBytes({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    void Finish(const std::vector<std::uint8_t>* previewFile) override
    {
        if (previewFile == nullptr) {
            Text().Finish();
            return;
        }
        TextOutput preview(command_.preview, false);
        preview.AddBytes({reinterpret_cast<const char*>(previewFile->data()), previewFile->size()});
        preview.Close();
        TextOutput::PutInPlace({&preview, &Text()});
    }

private:
    TextOutput& Text()
    {
        if (!text_)
            text_.emplace(command_.output, command_.crlf);
        return *text_;
    }

    const CommandLine& command_;
    std::optional<TextOutput> text_;
};

int Convert(const CommandLine& command)
{
    FileOutput output(command);
    const RunReport report = Run(command, output);
    for (const PictureMessage& refusal : report.refusals)
        Report(refusal);
    for (const NextStep& step : RefusalSteps(report.refusals))
        std::fprintf(stderr, "%s\n", StepSentence(step, kWording).c_str());
    if (!report.refusals.empty())
        return kFailed;
    for (const PictureMessage& note : report.notes)
        Report(note);
    if (!command.emitDecoder.empty())
        WriteFile(command.emitDecoder == "-" ? std::string() : command.emitDecoder,
                  DecoderHeader());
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
            return Convert(command);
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
