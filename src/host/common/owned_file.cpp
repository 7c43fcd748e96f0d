#include "host/common/owned_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/ascii.h"
#include "base/file_descriptor.h"
#include "base/files.h"
#include "host/common/fault_hook.h"

namespace wexpost::host {
namespace {

constexpr std::string_view kTemporaryPrefix = ".wexpost-bsy.";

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

// The run a temporary file's name stands for; nullopt for another name.
std::optional<BusyOwner> temporaryOwner(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix)) return std::nullopt;
    const auto words = splitWords(name.substr(kTemporaryPrefix.size()), ".");
    BusyOwner owner = thisProcess();  // this host: the outbound is this host's
    const auto number = [](std::string_view text, auto &value) {
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
    };
    if (words.size() != 3 || !number(words[0], owner.pid) || owner.pid <= 0 ||
        !number(words[1], owner.startTime))
        return std::nullopt;
    return owner;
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

std::error_code createOwnedFile(const std::filesystem::path &file) {
    const BusyOwner owner = thisProcess();
    const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
    std::string temporary =
        (directory / (std::string(kTemporaryPrefix) + std::to_string(owner.pid) + "." +
                      std::to_string(owner.startTime) + ".XXXXXX"))
            .string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return lastError();
    std::error_code error;
    if (::fchmod(fd.get(), 0644) != 0) error = lastError();
    if (!error) error = writeAll(fd.get(), formatBusyOwner(owner));
    fd = FileDescriptor();
    if (!error) {
        faultPoint();  // a kill here leaves the temporary file alone, no flag
        if (::link(temporary.c_str(), file.c_str()) == 0)
            faultPoint();  // ... and here both names, the flag whole
        else
            error = lastError();
    }
    ::unlink(temporary.c_str());
    return error;
}

void removeStaleTemporaries(const std::filesystem::path &directory) {
    for (const std::string &name : entryNames(directory))
        if (const auto owner = temporaryOwner(name); owner && isDead(*owner))
            ::unlink((directory / name).c_str());
}

}  // namespace wexpost::host
