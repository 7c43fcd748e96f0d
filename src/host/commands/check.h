// `wexpost check`: the configuration read as `run` reads it, the plug-in's
// lines passed to the plug-in itself, and every file they name looked at, so
// that a sysop learns of a mistake before a requester does. Each problem
// names its file and line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/config/binkd_config.h"
#include "host/config/host_config.h"

namespace wexpost::host {

enum class Severity {
    Error,    // the robot would fail, serve wrongly, or never use the setting
    Warning,  // allowed, but rarely meant
};

struct Problem {
    Severity severity = Severity::Error;
    std::filesystem::path file;  // the file the problem lies in
    int line = 0;                // 0: the file as a whole
    std::string text;
};

// "FILE:LINE: error: TEXT" ("FILE: warning: TEXT" without a line).
std::string formatProblem(const Problem &problem);

// Every problem of the configuration file and of the files it names. The
// plug-in (`plugin`, else the configured or default one) is loaded to judge
// its keywords; when it cannot be loaded that is a problem too, and the
// keywords are judged by the host's own table.
// The outbound is compared with the mailer's configuration: the file of the
// BinkdConfig line, else the first of `binkdDefaults` that exists.
std::vector<Problem> checkConfiguration(
    const std::filesystem::path &file, const std::filesystem::path &plugin = {},
    const std::vector<std::filesystem::path> &binkdDefaults = kBinkdConfigPaths);

// The problems with which `run` must not start because it would serve
// wrongly: a configured permission file that is missing (everyone would be
// admitted) and a drive directory that is missing. Errors only.
std::vector<Problem> servingProblems(const HostConfig &config);

// Prints every problem on standard output, then a count (or that there is
// none). A failure (reported already) when there is an error.
Status checkCommand(const std::filesystem::path &file, const std::filesystem::path &plugin,
                    const std::vector<std::filesystem::path> &binkdDefaults = kBinkdConfigPaths);

}  // namespace wexpost::host
