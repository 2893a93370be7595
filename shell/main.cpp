#include "platform/Forms.h"
#include "shell/fMainform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage = "Usage: lcdpage [PICTURE]\n"
                               "Opens the window, with PICTURE loaded when it is given.\n"
                               "\n"
                               "  --help     show this help and exit\n"
                               "  --version  show the version and exit\n";

constexpr const char* kTryHelp = "Try 'lcdpage --help' for more information.\n";

struct StartUp {
    std::optional<std::string> picture;
    std::optional<int> exitStatus;
};

// The help and the version go to standard output; an output that does not take them
// (a full disk) fails the run rather than passing for a success.
int Answer(const char* text)
{
    errno = 0;
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "lcdpage: standard output: write failed: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// The window takes one picture, as a file manager hands it over; anything else is
// answered on the terminal before a window opens.
StartUp ReadArguments(int argc, char* argv[])
{
    StartUp startUp;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--help") {
            startUp.exitStatus = Answer(kUsage);
            return startUp;
        } else if (!optionsEnded && argument == "--version") {
            startUp.exitStatus = Answer("lcdpage " LCDPAGE_VERSION "\n");
            return startUp;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "lcdpage: unknown option '%s'\n%s", argv[i], kTryHelp);
            startUp.exitStatus = 2;
            return startUp;
        } else if (startUp.picture) {
            std::fprintf(stderr, "lcdpage: one picture at most\n%s", kTryHelp);
            startUp.exitStatus = 2;
            return startUp;
        } else {
            startUp.picture = std::string(argument);
        }
    }
    return startUp;
}

} // namespace

int main(int argc, char* argv[])
{
    const StartUp startUp = ReadArguments(argc, argv);
    if (startUp.exitStatus)
        return *startUp.exitStatus;

    TApplication application(argv[0]);
    application.Initialize();
    application.CreateForm(Form1);
    if (startUp.picture)
        application.RunFirst(Form1, [picture = *startUp.picture] { Form1->LoadPicture(picture); });
    application.Run();
    return 0;
}
