// The subcommands of the wexpost program. Each returns the exit status and
// reports on standard output (results) and standard error (failures).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "area_lock.h"
#include "host_config.h"

namespace wexpost::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitBusy = 75;  // another run or the tosser holds the area

struct RunOptions {
    Waiting waiting = Waiting::No;
    std::filesystem::path plugin;  // overrides the configuration when not empty
};

// Loads the plug-in, passes it its configuration lines, hands it every new
// netmail of the area and carries out each disposition; a summary at the end.
int runCommand(const HostConfig &config, const RunOptions &options);

struct PostOptions {
    std::string fromName;
    std::string fromAddress;
    std::string toName = "wexpost";
    std::string toAddress;  // empty: the first configured address
    std::string subject;
    std::filesystem::path bodyFile;  // empty or "-": standard input
    std::string replyAddr;           // REPLYADDR control line when not empty
    std::string replyTo;             // REPLYTO control line when not empty
};

// Stores a netmail as a tosser stores an incoming one.
int postCommand(const HostConfig &config, const PostOptions &options);

// The area's messages, one per line.
int listCommand(const HostConfig &config);

// One message in full; with bodyOnly its body alone, line feeds for CRs.
int showCommand(const HostConfig &config, std::uint32_t number, bool bodyOnly);

}  // namespace wexpost::tool
