// Adding lines to a node's flow file in the outbound as the mailer expects
// it: under the node's busy flag (busy_flag.h, removed afterwards), each
// line once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wexpost::host {

struct FlowAppend {
    enum class Outcome { Written, Busy, Failed };
    Outcome outcome = Outcome::Failed;
    std::size_t added = 0;  // lines added (those present already are not)
    std::string reason;     // for Busy and Failed
};

// Adds to `flowFile` each of `lines` that it does not hold yet as a line of
// its own, creating the file and its directories where missing. Works only
// while it holds the busy flag beside the file (busyFlagPath()); Busy, with
// nothing changed, when another program holds it; a flag that a dead run of
// ours left is removed first. A line cut short at the file's end (a run that
// died while appending) is completed rather than followed by a second copy.
// With `flush` the file is on the disk before the flag goes; `whileHeld`,
// when given, runs after the lines are written and before the flag is
// removed (false from it fails the append, the lines staying written).
FlowAppend appendFlowLines(const std::filesystem::path &flowFile,
                           const std::vector<std::string> &lines, bool flush,
                           const std::function<bool()> &whileHeld = {});

}  // namespace wexpost::host
