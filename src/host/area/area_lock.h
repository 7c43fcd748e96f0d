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
#include "host/common/status.h"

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
