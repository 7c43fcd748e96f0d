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
// A failure that kept the run from starting or made it stop is in the log as
// well; a request left for a later run is said on standard error at once.
Status runCommand(const HostConfig &config, const RunOptions &options);

}  // namespace wexpost::host
