#include "cli/CommandLine.h"

#include "cli/Quote.h"
#include "encoding/Identifier.h"
#include "platform/Exception.h"

#include <optional>

namespace {

constexpr std::string_view kUsage[] = {
    "Usage: lcdpage-convert [OPTIONS] PICTURE",
    "Writes a one-bit picture as C source for a graphic LCD on an AVR microcontroller:",
    "bands of 8 rows, one byte per column, the top row in bit 0, black as 1.",
    "",
    "Options:",
    "  -o, --output FILE   write to FILE instead of standard output; a file is replaced",
    "                      only once the whole text is written, keeping its permissions",
    "  --style STYLE       how the array is declared:",
    "                        classic  static prog_uchar image[] (the default)",
    "                        progmem  static const unsigned char image[] PROGMEM",
    "                        const    static const unsigned char image[], no pgmspace.h",
    "  --name NAME         name the array NAME and the constants NAME_HEIGHT and",
    "                      NAME_WIDTH (NAME in upper case); NAME is ASCII letters and",
    "                      digits with single '_' between them, starts with a letter",
    "                      and is no C or C++ keyword",
    "  --crlf              end every line with CR LF instead of LF",
    "  -h, --help          show this help and exit",
    "  --version           show the version and exit",
    "",
    "Exit status: 0 on success, 1 when the picture cannot be loaded or converted or the",
    "output cannot be written, 2 for a usage error.",
};

SourceStyle ParseStyle(const std::string& text)
{
    if (text == "classic")
        return SourceStyle::Classic;
    if (text == "progmem")
        return SourceStyle::Progmem;
    if (text == "const")
        return SourceStyle::Const;
    throw Exception("unknown style " + Quote(text, Quoting::Always) +
                    " (classic, progmem or const)");
}

// Reads the options one by one: "--name VALUE", "--name=VALUE", "-o VALUE", "-oVALUE";
// "--" ends the options.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    CommandLine Read()
    {
        CommandLine command;
        bool havePicture = false;
        bool optionsEnded = false;
        for (; next_ < arguments_.size(); ++next_) {
            const std::string& argument = arguments_[next_];
            if (!optionsEnded && argument == "--") {
                optionsEnded = true;
                continue;
            }
            if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
                if (havePicture)
                    throw Exception("unexpected argument " + Quote(argument, Quoting::Always));
                command.picture = argument;
                havePicture = true;
                continue;
            }
            SplitOption(argument);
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
            } else if (option_ == "--style") {
                command.source.style = ParseStyle(Value());
            } else if (option_ == "--name") {
                command.source.name = Value();
                if (!IsArrayName(command.source.name))
                    throw Exception("invalid name " + Quote(command.source.name, Quoting::Always) +
                                    ": it must be ASCII letters and digits with single '_' "
                                    "between them, start with a letter and be no C or C++ "
                                    "keyword");
            } else if (option_ == "--crlf") {
                RefuseValue();
                command.crlf = true;
            } else {
                throw Exception("unknown option " + Quote(option_, Quoting::Always));
            }
        }
        if (!havePicture)
            throw Exception("no PICTURE given");
        return command;
    }

private:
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
    std::size_t next_ = 0;
    std::string option_;
    std::optional<std::string> attached_;
};

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    return ArgumentReader(arguments).Read();
}

std::span<const std::string_view> UsageLines()
{
    return kUsage;
}
