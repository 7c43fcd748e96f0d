// Files that name the run of ours that made them: the tosser's busy file
// (area_lock.h) and a node's busy flag in the outbound (busy_flag.h). Each
// holds one owner line (BusyOwner, as the tosser's busy file does) and is
// made whole or not at all: the line is written under a temporary name in
// the file's directory,
//
//   .wexpost-bsy.<pid>.<start time>.XXXXXX
//
// which is then linked to the file's name; link() fails when the name exists
// (the tosser or the mailer holds it). So such a file is never seen without
// its owner, and a run killed at any moment leaves at most a file of ours and
// a temporary file, both naming a run that is gone, which the next run
// removes. A file whose content is not ours exactly is never touched.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace wexpost::host {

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

// Creates `file` holding this process's owner line (formatBusyOwner()),
// whole or not at all, as described above; EEXIST when the name exists.
// The tosser's busy file (BusyFile) is made the same way.
std::error_code createOwnedFile(const std::filesystem::path &file);

// Removes the temporary files of createOwnedFile() in `directory` whose run
// is gone (a run killed before it could remove them).
void removeStaleTemporaries(const std::filesystem::path &directory);

}  // namespace wexpost::host
