// Exclusion between runs on one area: an exclusive lock on the area's
// directory (between runs of this program) and the tosser's busy file
// (between this program and the tosser, which waits while the file exists).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "host/status.h"

namespace wexpost::host {

enum class Waiting { No, Yes };

// An exclusive lock on a directory, released when the object goes away.
class AreaLock {
public:
    // Waiting::No fails at once with a busy status: another run holds the area.
    static Result<AreaLock> acquire(const std::filesystem::path &directory, Waiting waiting);

private:
    explicit AreaLock(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

// Who wrote a busy file of ours: one line "<pid> <host> <start time> wexpost",
// the start time as the 22nd field of /proc/<pid>/stat gives it (clock ticks
// after boot), so that a process that took the same pid later is told apart.
struct BusyOwner {
    long pid = 0;
    std::string host;
    std::uint64_t startTime = 0;

    bool operator==(const BusyOwner &) const = default;
};

std::string formatBusyOwner(const BusyOwner &owner);
// The owner a busy file's text names; nullopt for any other text (the
// tosser's own busy files).
std::optional<BusyOwner> parseBusyOwner(std::string_view text);

// The start time of a process (field 22 of /proc/<pid>/stat); nullopt when
// there is no such process or it cannot be read.
std::optional<std::uint64_t> processStartTime(pid_t pid);
// This process and host.
BusyOwner thisProcess();

// Whether the process that wrote a busy file of ours is gone: the file names
// this host, and there is no process of that pid, or the one there started at
// another time. A busy file of another host is never stale.
bool isDead(const BusyOwner &owner);

// Removes a busy file that a dead run of ours left (as isDead() tells);
// false when there is none to remove: no file, another program's, a live
// run's. `removedStale` then says which run it was.
bool removeStaleBusyFile(const std::filesystem::path &file, std::string *removedStale = nullptr);

// The tosser's busy file, created (it must not exist) and removed when the
// object goes away, or when SIGINT, SIGTERM or SIGHUP ends the process. It
// names this process (BusyOwner), so that a later run can remove it when this
// one dies without removing it.
class BusyFile {
public:
    // Waiting::Yes polls once a second until the file is gone; Waiting::No
    // fails at once with a busy status while it exists. A busy file that a
    // dead run of ours left is removed first (and `removedStale` says which
    // run it was); any other is never touched.
    static Result<BusyFile> acquire(const std::filesystem::path &file, Waiting waiting,
                                    std::string *removedStale = nullptr);

    BusyFile(BusyFile &&other) noexcept : file_(std::move(other.file_)) { other.file_.clear(); }
    BusyFile &operator=(BusyFile &&) = delete;
    BusyFile(const BusyFile &) = delete;
    BusyFile &operator=(const BusyFile &) = delete;
    ~BusyFile();

private:
    explicit BusyFile(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file_;
};

}  // namespace wexpost::host
