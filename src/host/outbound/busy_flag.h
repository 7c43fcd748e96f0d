// A node's busy flag in a binkley-style outbound (nnnnffff.bsy beside the
// node's flow files, outbound.h): while it exists the mailer leaves the
// node's files alone, and so does every program but the one that holds it.
// Ours are owned files (owned_file.h): they name the run that holds them, are
// made whole or not at all, and those of a run that is gone are removed by
// the next run (removeStaleBusyFlags()). A flag whose content is not ours
// exactly (the mailer's, an empty one) is never touched.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/common/status.h"

namespace wexpost::host {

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

// Removes what dead runs of ours left in the outbound `outbound`: their busy
// flags and their temporary files, in the outbound itself, in the
// directories of other zones beside it (OUTBOUND.zzz) and in the point
// directories (nnnnffff.pnt) of both. One line for the log per flag removed.
std::vector<std::string> removeStaleBusyFlags(const std::filesystem::path &outbound);

}  // namespace wexpost::host
