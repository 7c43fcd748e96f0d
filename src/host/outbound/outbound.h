// Where a node's flow files lie in a binkley-style outbound, the layout the
// mailer (binkd) reads:
//
//   OUTBOUND/nnnnffff.?lo                nodes of this system's own zone
//   OUTBOUND.zzz/nnnnffff.?lo            nodes of zone zzz (3 hex digits)
//   OUTBOUND/nnnnffff.pnt/0000pppp.?lo   points (in OUTBOUND.zzz likewise)
//
// net, node and point in lower-case hexadecimal; `?` the flavour. Beside each
// flow file the mailer's busy flag nnnnffff.bsy (0000pppp.bsy) is held by
// whoever changes the node's flow files.
#pragma once

#include <cstdint>
#include <filesystem>

#include "wexpost/host_abi.h"

namespace wexpost::host {

// The outbound where the host itself lists attached files for the mailer;
// an empty directory: none, the tosser sends them.
struct Outbound {
    std::filesystem::path directory;
    std::uint16_t ownZone = 0;  // the zone whose flow files lie in `directory` itself
};

// The flavour a message's attributes ask for: 'h' for hold (0x0200), else
// 'c' for crash (0x0002), else 'f' (normal).
char flowFlavour(std::uint16_t attributes);

// The flow file of flavour `flavour` for `node` in the outbound `outbound`,
// whose own files are those of zone `ownZone` (zone 0 counts as it).
std::filesystem::path flowFilePath(const std::filesystem::path &outbound, std::uint16_t ownZone,
                                   const NetAddress &node, char flavour);

// The busy flag beside a flow file: its name with the extension ".bsy".
std::filesystem::path busyFlagPath(const std::filesystem::path &flowFile);

}  // namespace wexpost::host
