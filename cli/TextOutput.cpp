#include "cli/TextOutput.h"

#include "base/Exception.h"
#include "base/Quote.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// The signals whose default action ends the process, but for the real-time ones, which
// are counted at run time; SIGKILL and SIGSTOP reach no handler.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGPOLL, SIGPWR,    SIGSYS};

const sigset_t& CleanupSignals()
{
    static const sigset_t signals = [] {
        sigset_t set;
        ::sigemptyset(&set);
        for (const int signal : kEndingSignals)
            ::sigaddset(&set, signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            ::sigaddset(&set, signal);
        return set;
    }();
    return signals;
}

// The temporary files' names for the signal handler, which may only make
// async-signal-safe calls: fixed buffers, filled and cleared while the signals are
// blocked. One for each output a run may have open at once: the text and a preview.
constexpr int kPendingSlots = 2;
char pendingNames[kPendingSlots][PATH_MAX];
volatile std::sig_atomic_t pending[kPendingSlots] = {};

extern "C" void RemoveTemporaryAndDie(int signal)
{
    for (int slot = 0; slot < kPendingSlots; ++slot)
        if (pending[slot])
            ::unlink(pendingNames[slot]);
    // SA_RESETHAND has restored the default action, and the signal is blocked while
    // this runs: raised again, it ends the process as soon as the handler returns (a
    // fault such as SIGSEGV, which comes again as the instruction runs again, too).
    ::raise(signal);
}

// Holds back the cleanup signals for one scope.
class SignalBlock {
public:
    SignalBlock() { ::sigprocmask(SIG_BLOCK, &CleanupSignals(), &previous_); }
    ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t previous_;
};

// Only where the default action rules: a signal that is ignored (nohup, a background
// job) stays ignored, and one that has a handler (a sanitizer's) keeps it.
void InstallCleanupHandlers()
{
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndDie;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = CleanupSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction old {};
        if (::sigismember(&CleanupSignals(), signal) == 1 &&
            ::sigaction(signal, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_DFL)
            ::sigaction(signal, &action, nullptr);
    }
}

// ".NAME.XXXXXX" in the folder of target, so that the rename stays on one file system.
// A long NAME is shortened, at a character boundary, so that the temporary name is
// legal wherever target's name is.
std::string TemporaryTemplate(const std::string& target)
{
    constexpr std::size_t kAdded = 8; // "." and ".XXXXXX"
    const std::size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash == std::string::npos ? 0 : slash + 1);
    const std::string base = target.substr(folder.size());
    const long nameMax = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameLimit = nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX;
    const std::size_t pathLimit = PATH_MAX - 1;
    std::size_t keep = base.size();
    if (keep + kAdded > nameLimit)
        keep = nameLimit > kAdded ? nameLimit - kAdded : 0;
    if (folder.size() + keep + kAdded > pathLimit)
        keep = folder.size() + kAdded < pathLimit ? pathLimit - kAdded - folder.size() : 0;
    while (keep > 0 && keep < base.size() &&
           (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    return folder + "." + base.substr(0, keep) + ".XXXXXX";
}

// A sticky folder lets only the owner of a file or of the folder (or root) replace the
// file; the temporary file could be made, but not renamed over it.
bool StickyKeepsOut(const std::string& target, const struct stat& existing)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    struct stat info {};
    const uid_t user = ::geteuid();
    return ::stat(folder.c_str(), &info) == 0 && (info.st_mode & S_ISVTX) && user != 0 &&
           existing.st_uid != user && info.st_uid != user;
}

mode_t CreationMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

TextOutput::TextOutput(const std::string& fileName, bool crlf, Placing placing)
    : fileName_(fileName), terminator_(crlf ? "\r\n" : "\n"),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize))
{
    // Where the text would be written in place, nothing is opened.
    const bool besideOnly = placing == Placing::BesideOnly;
    if (fileName_.empty()) {
        if (!besideOnly)
            fd_ = STDOUT_FILENO;
        return;
    }
    struct stat existing {};
    const bool exists = ::stat(fileName_.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        Fail("cannot open it for writing", errno);
    if (exists && S_ISDIR(existing.st_mode))
        throw Exception(Quote(fileName_) + ": is a directory");
    if (exists && !S_ISREG(existing.st_mode)) {
        if (besideOnly)
            return;
        fd_ = ::open(fileName_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            Fail("cannot open it for writing", errno);
        return;
    }
    // The rename would replace a file that the user may not write to.
    if (exists && ::faccessat(AT_FDCWD, fileName_.c_str(), W_OK, AT_EACCESS) != 0)
        Fail("cannot replace the file", errno);

    targetName_ = FollowLinks(fileName_);
    if (exists && StickyKeepsOut(targetName_, existing)) {
        if (!besideOnly)
            OpenInPlace();
        return;
    }
    std::string name = TemporaryTemplate(targetName_);
    {
        const SignalBlock block;
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        // A folder that the user may not write to, where the file itself may be written.
        if (fd_ < 0 && exists && (errno == EACCES || errno == EPERM)) {
            if (!besideOnly)
                OpenInPlace();
            return;
        }
        if (fd_ < 0)
            Fail("cannot create a temporary file beside it", errno);
        temporaryName_ = std::move(name);
        for (int slot = 0; slot < kPendingSlots && temporaryName_.size() < PATH_MAX; ++slot)
            if (!pending[slot]) {
                std::memcpy(pendingNames[slot], temporaryName_.c_str(), temporaryName_.size() + 1);
                pending[slot] = 1;
                pendingSlot_ = slot;
                break;
            }
        InstallCleanupHandlers();
    }
    // mkstemp creates the file for its owner only; the result should look like the file
    // it replaces, or like any file the user creates.
    mode_t mode = CreationMode();
    if (exists) {
        mode = existing.st_mode & 0777;
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
            ::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            // Only root may give a file away: a file that another user replaces becomes
            // theirs, as it does when an editor saves it.
        }
    }
    if (::fchmod(fd_, mode) != 0) {
        const int error = errno;
        Discard();
        Fail("cannot set the permissions of the temporary file", error);
    }
}

TextOutput::~TextOutput()
{
    if (!finished_)
        Discard();
}

void TextOutput::Discard()
{
    if (fd_ >= 0 && fd_ != STDOUT_FILENO)
        ::close(fd_);
    fd_ = -1;
    if (temporaryName_.empty())
        return;
    const SignalBlock block;
    ::unlink(temporaryName_.c_str());
    ReleasePending();
    temporaryName_.clear();
}

void TextOutput::ReleasePending()
{
    if (pendingSlot_ >= 0)
        pending[pendingSlot_] = 0;
    pendingSlot_ = -1;
}

void TextOutput::AddLine(std::string_view line)
{
    Append(line);
    Append(terminator_);
}

void TextOutput::AddBytes(std::string_view bytes)
{
    Append(bytes);
}

void TextOutput::Close()
{
    if (closed_)
        return;
    Flush();
    closed_ = true;
    if (fd_ != STDOUT_FILENO) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            Fail("write failed", errno);
    }
}

void TextOutput::OpenInPlace()
{
    fd_ = ::open(fileName_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        Fail("cannot open it for writing", errno);
}

int TextOutput::Place()
{
    const char* from = temporaryName_.c_str();
    const char* to = targetName_.c_str();
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
        placed_ = Placed::Exchanged;
        return 0;
    }
    int error = errno;
    // No file yet to exchange with.
    if (error == ENOENT) {
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
            placed_ = Placed::Created;
            return 0;
        }
        error = errno;
    }
    // A file system that cannot exchange two names: the old file is gone for good.
    if (error == EINVAL) {
        if (::rename(from, to) == 0) {
            placed_ = Placed::Replaced;
            return 0;
        }
        error = errno;
    }
    return error;
}

void TextOutput::Unplace()
{
    if (placed_ == Placed::Exchanged)
        ::renameat2(AT_FDCWD, temporaryName_.c_str(), AT_FDCWD, targetName_.c_str(),
                    RENAME_EXCHANGE);
    else if (placed_ == Placed::Created)
        ::rename(targetName_.c_str(), temporaryName_.c_str());
    placed_ = Placed::Not;
}

void TextOutput::PutInPlace(std::initializer_list<TextOutput*> outputs)
{
    for (TextOutput* output : outputs)
        output->Close();
    const SignalBlock block;
    for (auto output = outputs.begin(); output != outputs.end(); ++output) {
        if ((*output)->temporaryName_.empty())
            continue;
        const int error = (*output)->Place();
        if (error != 0) {
            for (auto placed = outputs.begin(); placed != output; ++placed)
                (*placed)->Unplace();
            (*output)->Fail("cannot replace the file", error);
        }
    }
    for (TextOutput* output : outputs) {
        // The temporary name now holds the file that was replaced.
        if (output->placed_ == Placed::Exchanged)
            ::unlink(output->temporaryName_.c_str());
        output->ReleasePending();
        output->temporaryName_.clear();
        output->finished_ = true;
    }
}

void TextOutput::Append(std::string_view text)
{
    assert(!closed_);
    while (!text.empty()) {
        if (used_ == kBufferSize)
            Flush();
        const std::size_t part = std::min(text.size(), kBufferSize - used_);
        std::memcpy(buffer_.get() + used_, text.data(), part);
        used_ += part;
        text.remove_prefix(part);
    }
}

void TextOutput::Flush()
{
    WriteAll(buffer_.get(), used_);
    used_ = 0;
}

void TextOutput::WriteAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail("write failed", errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TextOutput::Fail(std::string_view what, int error) const
{
    const std::string name = fileName_.empty() ? "standard output" : Quote(fileName_);
    throw Exception(name + ": " + std::string(what) + ": " + std::strerror(error));
}
