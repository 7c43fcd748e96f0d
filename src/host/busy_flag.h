// A node's busy flag in a binkley-style outbound (nnnnffff.bsy beside the
// node's flow files, outbound.h): while it exists the mailer leaves the
// node's files alone, and so does every program but the one that holds it.
//
// Ours name the run that holds them (one BusyOwner line, as the tosser's busy
// file does) and are made whole or not at all: the line is written under a
// temporary name in the flag's directory,
//
//   .wexpost-bsy.<pid>.<start time>.XXXXXX
//
// which is then linked to the flag's name; link() fails when the name exists
// (the mailer holds the node). So a flag is never seen without its owner,
// and a run killed at any moment leaves at most a flag of ours and a
// temporary file, both naming a run that is gone, which the next run removes
// (removeStaleBusyFlags()). A flag whose content is not ours exactly (the
// mailer's, an empty one) is never touched.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/status.h"

namespace wexpost::host {

// Creates `file` holding this process's owner line (formatBusyOwner()),
// whole or not at all, as described above; EEXIST when the name exists.
// The tosser's busy file (BusyFile) is made the same way.
std::error_code createOwnedFile(const std::filesystem::path &file);

// A busy flag held by this run, removed when the object goes away.
class BusyFlag {
public:
    // Takes the flag `flag`. A flag that a dead run of ours left is removed
    // first; a busy status while another program, or a live run of ours,
    // holds it.
    static Result<BusyFlag> acquire(const std::filesystem::path &flag);

    BusyFlag(BusyFlag &&other) noexcept : flag_(std::move(other.flag_)) { other.flag_.clear(); }
    BusyFlag &operator=(BusyFlag &&) = delete;
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;
    ~BusyFlag();

private:
    explicit BusyFlag(std::filesystem::path flag) : flag_(std::move(flag)) {}
    std::filesystem::path flag_;
};

// Removes the temporary files of createOwnedFile() in `directory` whose run
// is gone (a run killed before it could remove them).
void removeStaleTemporaries(const std::filesystem::path &directory);

// Removes what dead runs of ours left in the outbound `outbound`: their busy
// flags and their temporary files, in the outbound itself, in the
// directories of other zones beside it (OUTBOUND.zzz) and in the point
// directories (nnnnffff.pnt) of both. One line for the log per flag removed.
std::vector<std::string> removeStaleBusyFlags(const std::filesystem::path &outbound);

}  // namespace wexpost::host
