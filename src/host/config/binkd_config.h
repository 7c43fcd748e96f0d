// What `check` needs of the mailer's (binkd's) configuration: the outbound
// directories it sends from and the inbound directories it receives into.
//
// Read liberally, as far as these lines go: words separated by blanks, a
// word in double quotes taken whole, "\\" standing for one backslash, '#'
// beginning a comment where a word would begin, keywords in any case.
//
//   domain NAME PATH ZONE [ROOT]   PATH is the outbound of zone ZONE
//   domain NAME alias-for OTHER    (no directory of its own)
//   inbound PATH
//   inbound-nonsecure PATH
//   temp-inbound PATH
//   include FILE                   read in its place when it can be (a
//                                  relative FILE beside the including one)
//
// Every other line is passed over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wexpost::host {

// The usual places of binkd's configuration, the first that exists counts:
// Debian's and the one of binkd's own documentation.
inline const std::vector<std::filesystem::path> kBinkdConfigPaths = {"/etc/binkd/binkd.cfg",
                                                                     "/etc/binkd/binkd.conf"};

struct BinkdDirectory {
    std::string keyword;  // "domain NAME", "inbound", "inbound-nonsecure", "temp-inbound"
    std::filesystem::path directory;
    std::uint16_t zone = 0;  // of a domain: the zone whose outbound it is
    std::filesystem::path file;
    int line = 0;
};

struct BinkdConfig {
    std::vector<BinkdDirectory> outbounds;  // in the order they stand
    std::vector<BinkdDirectory> inbounds;
    // Included files that could not be read ("FILE (WHY)"): what they say is
    // not known.
    std::vector<std::string> unread;
};

// Reads the configuration `file` and what it includes. Relative paths are
// taken as written (binkd reads them from its working directory). Fails,
// with the system's reason in `error`, only when `file` itself cannot be read.
bool readBinkdConfig(const std::filesystem::path &file, BinkdConfig &config, std::string &error);

}  // namespace wexpost::host
