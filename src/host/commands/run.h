// `wexpost run`: the host's work on the netmail area.
#pragma once

#include <filesystem>

#include "host/area/area_lock.h"
#include "host/config/host_config.h"

namespace wexpost::host {

struct RunOptions {
    Waiting waiting = Waiting::No;
    std::filesystem::path plugin;  // overrides the configuration when not empty
    bool verbose = false;          // the plug-in's console and the summary on standard output
};

// Loads the plug-in, passes it its configuration lines, hands it every new
// netmail of the area and carries out each disposition; a summary at the end,
// in the log, and on standard output when verbose, on standard error when
// something failed. Quiet otherwise: the plug-in's console output goes to
// the log. Refuses to start on the problems of servingProblems() (check.h).
// The exit status; failures are reported on standard error and in the log.
int runCommand(const HostConfig &config, const RunOptions &options);

}  // namespace wexpost::host
