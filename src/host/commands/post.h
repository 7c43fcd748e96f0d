// `wexpost post`: a netmail stored as a tosser stores an incoming one.
#pragma once

#include <filesystem>
#include <string>

#include "host/config/host_config.h"

namespace wexpost::host {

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

// Stores the netmail and reports what it stored on standard output.
Status postCommand(const HostConfig &config, const PostOptions &options);

}  // namespace wexpost::host
