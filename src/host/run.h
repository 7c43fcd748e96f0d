// `wexpost run`: the host's work on the netmail area.
#pragma once

#include <filesystem>

#include "host/area_lock.h"
#include "host/host_config.h"

namespace wexpost::host {

struct RunOptions {
    Waiting waiting = Waiting::No;
    std::filesystem::path plugin;  // overrides the configuration when not empty
};

// Loads the plug-in, passes it its configuration lines, hands it every new
// netmail of the area and carries out each disposition; a summary at the end.
// The exit status; failures are reported on standard error.
int runCommand(const HostConfig &config, const RunOptions &options);

}  // namespace wexpost::host
