#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kOld = "keep me\n";

// Pictures shared by every test: a small one, and one whose text (1.1 MB) is more than
// a pipe or a small file system holds.
class Pictures : public testing::Environment {
public:
    void SetUp() override
    {
        dir = MakeTemporaryFolder();
        // The rows run as another user read them too.
        ::chmod(dir.c_str(), 0755);
        OneBitBmp{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}}.Write(Logo());
        OneBitBmp{DrawRows(16'000, 96, [](std::int32_t x, std::int32_t y) {
            return (x + y) % 3 == 0;
        })}.Write(Wide());
        logoText = RunProgram(kConvert, {Logo()}).out;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Logo() { return dir + "/logo.bmp"; }
    static std::string Wide() { return dir + "/wide.bmp"; }

    static inline std::string dir;
    static inline std::string logoText;
};

const auto* const pictures = testing::AddGlobalTestEnvironment(new Pictures);

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// What a folder holds, one line per entry, sorted, sub-folders included: a regular
// file with its permission bits and whether it holds the logo's text or the old
// content, a link with where it points, and the kind of anything else.
std::vector<std::string> Describe(const std::string& folder)
{
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        std::string line = path.substr(folder.size() + 1);
        struct stat info {};
        ::lstat(path.c_str(), &info);
        if (S_ISLNK(info.st_mode)) {
            line += " -> " + fs::read_symlink(entry.path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            line += "/";
        } else if (S_ISFIFO(info.st_mode)) {
            line += " fifo";
        } else if (S_ISSOCK(info.st_mode)) {
            line += " socket";
        } else if (S_ISCHR(info.st_mode)) {
            line += " char " + std::to_string(major(info.st_rdev)) + "," +
                    std::to_string(minor(info.st_rdev));
        } else {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
            const std::string content = ReadFile(path);
            line += std::string(" ") + mode + " " +
                    (content == Pictures::logoText ? "text"
                     : content == kOld             ? "old"
                                                   : std::to_string(content.size()) + " bytes");
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

void MakeFile(const std::string& path, mode_t mode)
{
    WriteFile(path, kOld);
    ::chmod(path.c_str(), mode);
}

// Makes a device node and opens it, as the converter will; a reason to skip when
// this machine allows neither (no root, or a folder mounted nodev).
std::string MakeDevice(const std::string& path, unsigned major, unsigned minor)
{
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0)
        return "cannot make a device node here: " + std::string(std::strerror(errno));
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return "cannot open a device node here: " + std::string(std::strerror(errno));
    ::close(fd);
    return {};
}

// Mounts in a mount namespace of this test program only, so that nothing of them
// outlives the program.
bool PrivateMounts()
{
    static const bool unshared = ::unshare(CLONE_NEWNS) == 0 &&
                                 ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return unshared;
}

// A small file system of its own on folder.
std::string MountSmallFileSystem(const std::string& folder)
{
    if (!PrivateMounts())
        return "cannot have a mount namespace here";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        return "cannot mount a small file system here: " + std::string(std::strerror(errno));
    return {};
}

// A file mounted over itself: it may be written, but no rename replaces it.
std::string MakeBusyFile(const std::string& path)
{
    MakeFile(path, 0644);
    if (!PrivateMounts())
        return "cannot have a mount namespace here";
    if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "cannot mount a file over itself here: " + std::string(std::strerror(errno));
    return {};
}

// The user that the rows run as another user run as, and the folder's owner root.
constexpr uid_t kOtherUser = 65534;

// The converter's command line run by setpriv as kOtherUser.
std::vector<std::string> AsOtherUser(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {"--reuid=" + std::to_string(kOtherUser),
                                        "--regid=" + std::to_string(kOtherUser), "--clear-groups",
                                        kConvert};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::string NeedsRoot()
{
    return ::geteuid() == 0 ? "" : "not run as root, who may make files of other users";
}

struct OutputTarget {
    const char* name;
    // Makes what -o will name, in folder "{f}"; returns a reason to skip, or nothing.
    std::function<std::string(const std::string& folder)> make;
    std::string output;
    int exitStatus;
    std::string err;
    // Describe of the folder afterwards.
    std::vector<std::string> after;
    std::string picture = "logo";
    // "{f}/..." when a --preview is asked for too.
    std::string preview = "";
    // Run as kOtherUser instead of root.
    bool otherUser = false;
};

void PrintTo(const OutputTarget& target, std::ostream* out)
{
    *out << target.name;
}

const std::string kLong(255, 'n');

const OutputTarget kTargets[] = {
    {"new file", [](auto&) { return ""; }, "{f}/out.c", 0, "", {"out.c 0644 text"}},
    {"missing folder",
     [](auto&) { return ""; },
     "{f}/none/out.c",
     1,
     "lcdpage-convert: {f}/none/out.c: cannot create a temporary file beside it: No such file "
     "or directory\n",
     {}},
    {"directory",
     [](const std::string& f) {
         fs::create_directory(f + "/out.c");
         return "";
     },
     "{f}/out.c",
     1,
     "lcdpage-convert: {f}/out.c: is a directory\n",
     {"out.c/"}},
    {"folder itself",
     [](auto&) { return ""; },
     "{f}/.",
     1,
     "lcdpage-convert: {f}/.: is a directory\n",
     {}},
    {"file of mode 0600 keeps its mode",
     [](const std::string& f) {
         MakeFile(f + "/out.c", 0600);
         return "";
     },
     "{f}/out.c",
     0,
     "",
     {"out.c 0600 text"}},
    {"read-only file, replaced for root as a shell redirection writes it",
     [](const std::string& f) {
         if (::geteuid() != 0)
             return "not run as root";
         MakeFile(f + "/out.c", 0444);
         return "";
     },
     "{f}/out.c",
     0,
     "",
     {"out.c 0444 text"}},
    {"read-only file, refused for other users",
     [](const std::string& f) {
         MakeFile(f + "/out.c", 0444);
         ::chmod(f.c_str(), 0777);
         return NeedsRoot();
     },
     "{f}/out.c",
     1,
     "lcdpage-convert: {f}/out.c: cannot replace the file: Permission denied\n",
     {"out.c 0444 old"},
     "logo",
     "",
     true},
    {"writable file in a folder that is not, written in place as a shell redirection does",
     [](const std::string& f) {
         MakeFile(f + "/out.c", 0666);
         ::chmod(f.c_str(), 0555);
         return NeedsRoot();
     },
     "{f}/out.c",
     0,
     "",
     {"out.c 0666 text"},
     "logo",
     "",
     true},
    {"writable file of root in a sticky folder, written in place, the preview beside it",
     [](const std::string& f) {
         MakeFile(f + "/out.c", 0666);
         ::chmod(f.c_str(), 01777);
         return NeedsRoot();
     },
     "{f}/out.c",
     0,
     "",
     {"out.c 0666 text", "out.pbm 0644 15 bytes"},
     "logo",
     "{f}/out.pbm",
     true},
    {"text that cannot be renamed: the preview, renamed first, is put back",
     [](const std::string& f) {
         MakeFile(f + "/out.pbm", 0644);
         return MakeBusyFile(f + "/out.c");
     },
     "{f}/out.c",
     1,
     "lcdpage-convert: {f}/out.c: cannot replace the file: Device or resource busy\n",
     {"out.c 0644 old", "out.pbm 0644 old"},
     "logo",
     "{f}/out.pbm"},
    {"text that cannot be renamed, preview yet to be made: none is left",
     [](const std::string& f) { return MakeBusyFile(f + "/out.c"); },
     "{f}/out.c",
     1,
     "lcdpage-convert: {f}/out.c: cannot replace the file: Device or resource busy\n",
     {"out.c 0644 old"},
     "logo",
     "{f}/out.pbm"},
    {"preview through a link to the text yet to be made",
     [](const std::string& f) {
         fs::create_symlink("out.c.pbm", f + "/link.pbm");
         return "";
     },
     "{f}/out.c.pbm",
     2,
     "lcdpage-convert: -o {f}/out.c.pbm and --preview {f}/link.pbm name the same file\n"
     "Try 'lcdpage-convert --help' for more information.\n",
     {"link.pbm -> out.c.pbm"},
     "logo",
     "{f}/link.pbm"},
    {"link to a file in another folder",
     [](const std::string& f) {
         fs::create_directory(f + "/sub");
         MakeFile(f + "/sub/out.c", 0640);
         fs::create_symlink("sub/out.c", f + "/link.c");
         return "";
     },
     "{f}/link.c",
     0,
     "",
     {"link.c -> sub/out.c", "sub/", "sub/out.c 0640 text"}},
    {"chain of links to a file yet to be made",
     [](const std::string& f) {
         fs::create_directory(f + "/sub");
         fs::create_symlink("../new.c", f + "/sub/second.c");
         fs::create_symlink("sub/second.c", f + "/first.c");
         return "";
     },
     "{f}/first.c",
     0,
     "",
     {"first.c -> sub/second.c", "new.c 0644 text", "sub/", "sub/second.c -> ../new.c"}},
    {"name of 255 bytes replaced",
     [](const std::string& f) {
         MakeFile(f + "/" + kLong, 0644);
         return "";
     },
     "{f}/" + kLong,
     0,
     "",
     {kLong + " 0644 text"}},
    {"name of 256 bytes",
     [](auto&) { return ""; },
     "{f}/" + kLong + "n",
     1,
     "lcdpage-convert: {f}/" + kLong + "n: cannot open it for writing: File name too long\n",
     {}},
    {"null device written into",
     [](const std::string& f) { return MakeDevice(f + "/null", 1, 3); },
     "{f}/null",
     0,
     "",
     {"null char 1,3"}},
    {"full device written into",
     [](const std::string& f) { return MakeDevice(f + "/full", 1, 7); },
     "{f}/full",
     1,
     "lcdpage-convert: {f}/full: write failed: No space left on device\n",
     {"full char 1,7"}},
    {"socket",
     [](const std::string& f) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, (f + "/out.c").c_str(), sizeof address.sun_path - 1);
         const bool bound =
             ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound ? "" : "cannot make a socket here";
     },
     "{f}/out.c",
     1,
     "lcdpage-convert: {f}/out.c: cannot open it for writing: No such device or address\n",
     {"out.c socket"}},
    {"full file system",
     [](const std::string& f) {
         const std::string reason = MountSmallFileSystem(f);
         if (reason.empty())
             MakeFile(f + "/out.c", 0644);
         return reason;
     },
     "{f}/out.c",
     1,
     "lcdpage-convert: {f}/out.c: write failed: No space left on device\n",
     {"out.c 0644 old"},
     "wide"},
};

class OutputTargetTest : public testing::TestWithParam<OutputTarget> {
protected:
    void SetUp() override
    {
        folder_ = MakeTemporaryFolder();
        oldMask_ = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(oldMask_);
        ::umount2((folder_ + "/out.c").c_str(), MNT_DETACH);
        ::umount2(folder_.c_str(), MNT_DETACH);
        fs::remove_all(folder_);
    }

    std::string folder_;
    mode_t oldMask_ = 0;
};

TEST_P(OutputTargetTest, ExitStatusMessageAndWhatIsLeft)
{
    const OutputTarget& target = GetParam();
    const std::string skip = target.make(folder_);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    const std::string output = Replace(target.output, "{f}", folder_);
    const std::string picture = target.picture == "wide" ? Pictures::Wide() : Pictures::Logo();
    std::vector<std::string> arguments = {"-o", output, picture};
    if (!target.preview.empty())
        arguments.insert(arguments.begin(), {"--preview", Replace(target.preview, "{f}", folder_)});
    const ProgramResult result = target.otherUser ? RunProgram("setpriv", AsOtherUser(arguments))
                                                  : RunProgram(kConvert, arguments);
    EXPECT_EQ(result.exitStatus, target.exitStatus);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Replace(target.err, "{f}", folder_));
    EXPECT_EQ(Describe(folder_), target.after);
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputTargetTest, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<OutputTarget>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Opens the read end of a new FIFO without waiting for a writer.
int OpenFifo(const std::string& path)
{
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

// Waits (a minute at most) for the first text, then reads until the writer is done.
std::string ReadUntilEnd(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1)
        return "no text arrived";
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string text;
    char block[4096];
    for (ssize_t length; (length = ::read(fd, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(length));
    return text;
}

TEST(OutputFifo, GetsTheTextAndStaysAFifo)
{
    const std::string folder = MakeTemporaryFolder();
    const int reader = OpenFifo(folder + "/pipe.c");
    StartedProgram convert(kConvert, {"-o", folder + "/pipe.c", Pictures::Logo()});
    const std::string text = ReadUntilEnd(reader);
    ::close(reader);
    const ProgramResult result = convert.Wait();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(text, Pictures::logoText);
    EXPECT_EQ(Describe(folder), std::vector<std::string>{"pipe.c fifo"});
    fs::remove_all(folder);
}

// A signal that the writing itself brings: as the tools of coreutils do, the converter
// dies of it, and leaves no temporary file.
struct WritingEnd {
    const char* name;
    int signal;
    // Runs the converter with these arguments, which write the preview in folder.
    std::function<ProgramResult(const std::string& folder, std::vector<std::string> arguments)> run;
    // Describe of the folder afterwards.
    std::vector<std::string> after;
};

void PrintTo(const WritingEnd& end, std::ostream* out)
{
    *out << end.name;
}

// The text goes to a FIFO whose reader goes away after the first byte.
ProgramResult RunIntoVanishingReader(const std::string& folder, std::vector<std::string> arguments)
{
    const int reader = OpenFifo(folder + "/pipe");
    StartedProgram convert(kConvert, arguments, folder + "/pipe");
    pollfd ready{reader, POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 60'000), 1) << "no text arrived";
    char first = 0;
    EXPECT_EQ(::read(reader, &first, 1), 1);
    ::close(reader);
    return convert.Wait();
}

// Under `ulimit -f`: the files may be 32 KiB at most, less than the text or the preview.
ProgramResult RunUnderFileSizeLimit(const std::string& folder, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"-c", "ulimit -f 64 && exec \"$0\" \"$@\"", kConvert, "-o",
                                         folder + "/out.c"});
    return RunProgram("sh", arguments);
}

const WritingEnd kWritingEnds[] = {
    {"ReaderGone", SIGPIPE, RunIntoVanishingReader, {"pipe fifo"}},
    {"FileTooLarge", SIGXFSZ, RunUnderFileSizeLimit, {}},
};

class WritingEndTest : public testing::TestWithParam<std::tuple<WritingEnd, bool>> {};

TEST_P(WritingEndTest, EndsTheConverterAndRemovesTheTemporaryFiles)
{
    const auto& [end, preview] = GetParam();
    const std::string folder = MakeTemporaryFolder();
    std::vector<std::string> arguments = {Pictures::Wide()};
    if (preview)
        arguments.insert(arguments.begin(), {"--preview", folder + "/out.pbm"});
    const ProgramResult result = end.run(folder, arguments);
    EXPECT_EQ(result.signal, end.signal);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Describe(folder), end.after);
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Ends, WritingEndTest,
                         testing::Combine(testing::ValuesIn(kWritingEnds), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<WritingEnd, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithPreview" : "");
                         });

// A blank one-bit BMP of the largest size, its pixel rows a hole in the file.
void WriteLargestBmp(const std::string& path)
{
    constexpr std::uint32_t kSide = 16384;
    constexpr std::uint32_t kPixelBytes = kSide / 8 * kSide;
    std::vector<std::uint8_t> bytes = OneBitBmp{{std::string(kSide, '.')}}.Bytes();
    const std::uint32_t offset = static_cast<std::uint32_t>(bytes.size()) - kSide / 8;
    bytes.resize(offset);
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(2, offset + kPixelBytes);
    put(22, kSide);
    put(34, kPixelBytes);
    OneBitBmp::WriteBytes(path, bytes);
    fs::resize_file(path, offset + kPixelBytes);
}

// The signal, and whether a preview's temporary file is open beside the text's.
class SignalTest : public testing::TestWithParam<std::tuple<int, bool>> {
protected:
    // SIGQUIT's and SIGXCPU's default action dumps a core file too, which the converter
    // with its 200 MB of text is not to leave behind here.
    static void SetUpTestSuite()
    {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }
};

TEST_P(SignalTest, RemovesTheTemporaryFilesAndEndsTheConverter)
{
    const auto [signal, preview] = GetParam();
    const std::string folder = MakeTemporaryFolder();
    const std::string pictureFolder = MakeTemporaryFolder();
    WriteLargestBmp(pictureFolder + "/large.bmp");
    MakeFile(folder + "/out.c", 0644);
    std::vector<std::string> arguments = {"-o", folder + "/out.c", pictureFolder + "/large.bmp"};
    if (preview)
        arguments.insert(arguments.begin(), {"--preview", folder + "/out.pbm"});
    StartedProgram convert(kConvert, arguments);

    // The text of 200 MB takes a while: signal once it is being written.
    bool writing = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            std::error_code error;
            if (entry.path().filename().string().starts_with(".out.c.") &&
                fs::file_size(entry.path(), error) > 0)
                writing = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(writing) << "no temporary file was written";
    ASSERT_EQ(::kill(convert.Pid(), signal), 0);
    const ProgramResult result = convert.Wait();
    EXPECT_EQ(result.signal, signal);
    EXPECT_EQ(Describe(folder), std::vector<std::string>{"out.c 0644 old"});
    fs::remove_all(folder);
    fs::remove_all(pictureFolder);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         testing::Combine(testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1,
                                                          SIGALRM, SIGXCPU),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return std::string(sigabbrev_np(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "WithPreview" : "");
                         });

bool IsRename(unsigned long long call)
{
#ifdef SYS_rename
    if (call == SYS_rename)
        return true;
#endif
    return call == SYS_renameat || call == SYS_renameat2;
}

// Runs the converter traced from its start; as it enters its first rename, sends it
// signal and lets it run on untraced. Returns its wait status, or -1 where this machine
// allows no tracing.
int SignalAtTheFirstRename(const std::vector<std::string>& arguments, int signal)
{
    std::vector<char*> argv{const_cast<char*>(kConvert.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    constexpr int kNoTracing = 126;
    const pid_t pid = ::fork();
    if (pid == 0) {
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(kNoTracing);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoTracing)
        return -1;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    for (int pass = 0; WIFSTOPPED(status);) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, pass);
        ::waitpid(pid, &status, 0);
        pass = 0;
        if (!WIFSTOPPED(status))
            break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info call{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) > 0 &&
            call.op == PTRACE_SYSCALL_INFO_ENTRY && IsRename(call.entry.nr)) {
            ::kill(pid, signal);
            ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            ::waitpid(pid, &status, 0);
        }
    }
    return status;
}

// A signal that comes while the preview and the text are put in place waits until both
// are: the two files are never one new and one old.
class RenameSignalTest : public testing::TestWithParam<int> {};

TEST_P(RenameSignalTest, ComesOnceBothFilesAreInPlace)
{
    const std::string folder = MakeTemporaryFolder();
    MakeFile(folder + "/out.c", 0644);
    MakeFile(folder + "/out.pbm", 0644);
    const int status = SignalAtTheFirstRename(
        {"--preview", folder + "/out.pbm", "-o", folder + "/out.c", Pictures::Logo()}, GetParam());
    if (status == -1)
        GTEST_SKIP() << "cannot trace a program here";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_EQ(Describe(folder),
              (std::vector<std::string>{"out.c 0644 text", "out.pbm 0644 15 bytes"}));
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, RenameSignalTest, testing::Values(SIGHUP, SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

} // namespace
