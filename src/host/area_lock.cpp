#include "host/area_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/ascii.h"
#include "base/files.h"
#include "host/busy_flag.h"
#include "host/ending_signals.h"
#include "host/fault_hook.h"

namespace wexpost::host {
namespace {

constexpr std::string_view kOwnerTag = "wexpost";
constexpr std::size_t kBusyFileLimit = 512;

template <typename Number>
bool wholeNumber(std::string_view text, Number &number) {
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

}  // namespace

bool removeStaleBusyFile(const std::filesystem::path &file, std::string *removedStale) {
    FileDescriptor fd;
    struct stat info {};
    if (openRegularFile(file, O_RDONLY, fd, info)) return false;
    std::string text;
    if (readRest(fd.get(), text, kBusyFileLimit)) return false;
    const auto owner = parseBusyOwner(text);
    if (!owner || !isDead(*owner)) return false;
    // The same file still: the tosser may have replaced it meanwhile.
    struct stat now {};
    if (::stat(file.c_str(), &now) != 0 || now.st_ino != info.st_ino || now.st_dev != info.st_dev ||
        ::unlink(file.c_str()) != 0)
        return false;
    if (removedStale != nullptr)
        *removedStale = "removed the busy file " + file.string() + " of run " +
                        std::to_string(owner->pid) + " on " + owner->host + ", which is gone";
    return true;
}

Result<AreaLock> AreaLock::acquire(const std::filesystem::path &directory, Waiting waiting) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return Status::failed("cannot open the netmail area " + directory.string(), lastError());
    const int operation = LOCK_EX | (waiting == Waiting::No ? LOCK_NB : 0);
    int result;
    while ((result = ::flock(fd.get(), operation)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        if (errno == EWOULDBLOCK) return Status::busy("another run works on " + directory.string());
        return Status::failed("cannot lock " + directory.string(), lastError());
    }
    return AreaLock(std::move(fd));
}

std::string formatBusyOwner(const BusyOwner &owner) {
    return std::to_string(owner.pid) + " " + owner.host + " " + std::to_string(owner.startTime) +
           " " + std::string(kOwnerTag) + "\n";
}

std::optional<BusyOwner> parseBusyOwner(std::string_view text) {
    if (!text.ends_with('\n')) return std::nullopt;
    const auto words = splitWords(text.substr(0, text.size() - 1), " ");
    BusyOwner owner;
    if (words.size() != 4 || words[3] != kOwnerTag || !wholeNumber(words[0], owner.pid) ||
        owner.pid <= 0 || !wholeNumber(words[2], owner.startTime))
        return std::nullopt;
    owner.host = std::string(words[1]);
    // Exactly as written (one blank between the words, no leading zeros or
    // signs): another program's file that merely resembles ours is not ours,
    // and is never removed.
    if (formatBusyOwner(owner) != text) return std::nullopt;
    return owner;
}

std::optional<std::uint64_t> processStartTime(pid_t pid) {
    std::string stat;
    if (readWholeFile("/proc/" + std::to_string(pid) + "/stat", stat, 4096)) return std::nullopt;
    // "pid (comm) state ppid ...": the command may hold blanks and
    // parentheses, so fields count from the last ')', which ends field 2.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    const auto fields = splitWords(std::string_view(stat).substr(close + 1), " \n");
    constexpr std::size_t kStartTime = 22 - 3;  // field 3 is the first after ')'
    std::uint64_t start = 0;
    if (fields.size() <= kStartTime || !wholeNumber(fields[kStartTime], start)) return std::nullopt;
    return start;
}

BusyOwner thisProcess() {
    return BusyOwner{static_cast<long>(::getpid()), hostName(),
                     processStartTime(::getpid()).value_or(0)};
}

bool isDead(const BusyOwner &owner) {
    if (owner.host != hostName()) return false;
    const auto pid = static_cast<pid_t>(owner.pid);
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    const auto start = processStartTime(pid);
    // A process that cannot be read (another user's, /proc hidden) counts as alive.
    return start && *start != owner.startTime;
}

Result<BusyFile> BusyFile::acquire(const std::filesystem::path &file, Waiting waiting,
                                   std::string *removedStale) {
    // What a run of ours killed while it made the file left beside it.
    removeStaleTemporaries(file.has_parent_path() ? file.parent_path() : ".");
    for (;;) {
        std::error_code error;
        {
            // Whole or not at all (an empty busy file would pass for the
            // tosser's, and stop every later run), and, once made, removed
            // by an ending signal.
            const DeferEndingSignals deferred;
            error = createOwnedFile(file);
            if (!error) removeOnEndingSignal(file);
        }
        if (!error) {
            faultPoint();
            return BusyFile(file);
        }
        if (error != std::errc::file_exists)
            return Status::failed("cannot create the busy file " + file.string(), error);
        if (removeStaleBusyFile(file, removedStale)) continue;
        if (waiting == Waiting::No)
            return Status::busy("the busy file " + file.string() +
                                " exists: the tosser is at work");
        ::sleep(1);
    }
}

BusyFile::~BusyFile() {
    if (file_.empty()) return;
    removeOnEndingSignal({});
    ::unlink(file_.c_str());
}

}  // namespace wexpost::host
