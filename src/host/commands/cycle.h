// `wexpost cycle`: one mail cycle of the robot, as cron or a systemd timer
// runs it: the tosser's toss (TossCommand), the robot's run, the tosser's
// scan (ScanCommand), each only when the step before it succeeded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/commands/run.h"
#include "host/common/host_log.h"
#include "host/common/status.h"
#include "host/config/host_config.h"

namespace wexpost::host {

// Runs the three steps. The tosser's commands run without a shell, in the
// configuration file's directory, with standard input from /dev/null; each
// line they print (standard output and error alike) goes to the log as
// "toss: LINE" or "scan: LINE", blank lines left out. The run step is `run`
// with `options`. Nothing is printed while every step succeeds (with
// options.verbose the tosser's lines and the run's summary are shown on
// standard output); when a step fails, standard error and the log say why,
// and a failed tosser command's output follows on standard error.
//
// The exit status is the first failing step's: 0 every step done; 1 a
// tosser's command that cannot be started or ends with a status other than
// 0 or by a signal, a run that fails, or a configuration without
// TossCommand or ScanCommand; 75 a run that finds the area busy (another
// run, the tosser's busy file) without Waiting::Yes. The steps after a
// failing one are not run.
Status cycleCommand(const HostConfig &config, const RunOptions &options);

// What a command of the tosser left: why it failed (ok when it exited with
// status 0), and the last of its lines, for standard error on failure.
struct ToolOutcome {
    Status status;
    std::vector<std::string> lastLines;  // at most kShownToolLines
    std::size_t earlierLines = 0;        // lines before those, in the log only
};

inline constexpr std::size_t kShownToolLines = 100;

// Runs `words` (a program, found through PATH, and its arguments) in
// `directory` as cycleCommand() runs the tosser's commands, every line of its
// output into `log` as "STEP: LINE" (control characters as '?', a line
// over 1000 bytes cut into several) and, when `echo`, onto standard output.
ToolOutcome runTool(std::string_view step, const std::vector<std::string> &words,
                    const std::filesystem::path &directory, HostLog &log, bool echo);

// The words as a sysop would type them: joined by blanks, a word that holds
// a blank or is empty in double quotes.
std::string commandText(const std::vector<std::string> &words);

}  // namespace wexpost::host
