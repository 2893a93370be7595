#include "cli/Paths.h"

#include "base/Exception.h"
#include "base/Quote.h"
#include "cli/CommandLine.h"
#include "sources/Sources.h"

#include <climits>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxLinks = 40;

// One file of the run and the part it plays there.
struct RunFile {
    // How a message calls it: a file written by its option, a file read by what it is.
    std::string_view role;
    std::string name;
    // "-" of a picture, a font or a source: the file standard input was redirected from.
    bool standardInput = false;
};

// Where a name leads: an existing file by its device and inode (name empty), one yet to
// be made by its folder's device and inode and its name there.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    bool operator==(const Identity&) const = default;
};

// None for a file that a run cannot lose (a device, a FIFO, a folder, which an output
// refuses anyway), and for a name whose folder is missing, which no run writes.
std::optional<Identity> Identify(const RunFile& file)
{
    struct stat info {};
    const bool exists = file.standardInput ? ::fstat(STDIN_FILENO, &info) == 0
                                           : ::stat(file.name.c_str(), &info) == 0;
    if (exists || file.standardInput) {
        if (!exists || !S_ISREG(info.st_mode))
            return std::nullopt;
        return Identity{info.st_dev, info.st_ino, {}};
    }
    const std::string target = FollowLinks(file.name);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name == "." || name == ".." || ::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino, std::move(name)};
}

std::string Shown(const RunFile& file)
{
    return std::string(file.role) + " " +
           (file.standardInput ? std::string("- (standard input)") : Quote(file.name));
}

} // namespace

std::string FollowLinks(std::string path)
{
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) == target.size())
            return path;
        target.resize(static_cast<std::size_t>(length));
        if (target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                target.insert(0, path, 0, slash + 1);
        }
        path = std::move(target);
    }
    return path;
}

void RefuseSharedFiles(const CommandLine& command)
{
    // As for -o, "-" is standard output.
    const bool decoderToStandardOutput = command.emitDecoder == "-";
    const bool textToStandardOutput =
        command.output.empty() && (!command.pictures.empty() || command.font ||
                                   command.action == CommandLine::Action::Decode);
    if (decoderToStandardOutput && textToStandardOutput)
        throw Exception("--emit-decoder - and the text would both go to standard output: give "
                        "the text -o FILE");
    std::vector<RunFile> written;
    for (const auto& [role, name] : {std::pair{"-o", &command.output},
                                     {"--preview", &command.preview},
                                     {"--emit-decoder", &command.emitDecoder}})
        if (!name->empty() && !(name == &command.emitDecoder && decoderToStandardOutput))
            written.push_back({role, *name});
    std::vector<RunFile> read;
    const auto addRead = [&read](std::string_view role, const std::string& name, bool stream) {
        read.push_back({role, name, stream && name == kStandardInputName});
    };
    for (const PictureInput& picture : command.pictures)
        addRead("the picture", picture.file, true);
    if (command.font) {
        addRead("the font file", command.font->file, true);
        if (command.font->charactersFile)
            addRead("the character file", *command.font->charactersFile, false);
    }
    if (command.action == CommandLine::Action::Decode)
        addRead("the C source", command.decodeFile, true);

    std::vector<std::optional<Identity>> writes;
    for (const RunFile& file : written) {
        const std::optional<Identity> identity = Identify(file);
        if (identity) {
            for (std::size_t i = 0; i < writes.size(); ++i)
                if (writes[i] == identity)
                    throw Exception(Shown(written[i]) + " and " + Shown(file) +
                                    " name the same file");
            for (const RunFile& input : read)
                if (Identify(input) == identity)
                    throw Exception(Shown(file) + " would replace " + Shown(input));
        }
        writes.push_back(identity);
    }
}
