// The host program's configuration file.
//
// One setting per line: a keyword (any letter case), blanks, its value.
// Blank lines and lines whose first non-blank character is '#' or ';' are
// comments. Relative paths count from the configuration file's directory.
//
//   NetmailArea DIR       the netmail area (required)
//   Address Z:N/F[.P] ... this system's addresses (one or more lines)
//   LogFile FILE          the log; without it, log lines go to standard error
//   Plugin FILE           the plug-in; without it, the built or installed one
//   BusyFile FILE         the tosser's busy file, held while `run` works
//   Outbound DIR          the mailer's binkley-style outbound: `run` lists
//                         attached files in the requesters' flow files itself
//   Flush on|off          whether `run` flushes the disk once per batch (on)
//   MaxMessageSize N      the largest message `run` reads whole (4M); a
//                         number of bytes with an optional unit K, M or G
//   Drive L DIR           maps the drive letter L of the plug-in's paths
//   TossCommand WORDS     the tosser's toss and scan, which `cycle` runs
//   ScanCommand WORDS     before and after the robot: a program and its
//                         arguments, blank-separated, a word with blanks in
//                         double quotes; run without a shell
//   BinkdConfig FILE      the mailer's configuration, which `check` compares
//                         Outbound with (without it: binkd's usual one, when
//                         it exists)
//   WexPost WORD ...      a configuration line of the plug-in, passed on as
//                         its blank-separated words ("WexPost" first); the
//                         relative POSIX paths among its values (see
//                         plugin_keywords.h) count from the file's directory
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/drive_map.h"
#include "host/common/status.h"
#include "wexpost/host_abi.h"

namespace wexpost::host {

// The line of the configuration file that gave each setting; 0 for a setting
// that no line gave.
struct ConfigLines {
    int netmailArea = 0;
    int logFile = 0;
    int plugin = 0;
    int busyFile = 0;
    int outbound = 0;
    int tossCommand = 0;
    int scanCommand = 0;
    int binkdConfig = 0;
    int address = 0;               // the first Address line, also one that could not be read
    std::vector<int> drives;       // one for each drive of HostConfig::drives, in order
    std::vector<int> pluginLines;  // one for each of HostConfig::pluginLines
};

// The largest message `run` reads whole when no MaxMessageSize line says.
inline constexpr std::uint64_t kDefaultMaxMessageSize = 4 * 1024 * 1024;

struct HostConfig {
    std::filesystem::path file;       // where it was read from
    std::filesystem::path directory;  // the directory that relative paths count from
    std::filesystem::path netmailArea;
    std::vector<NetAddress> addresses;
    std::filesystem::path logFile;   // empty: standard error
    std::filesystem::path plugin;    // empty: the default plug-in
    std::filesystem::path busyFile;  // empty: none
    std::filesystem::path outbound;  // empty: none, the tosser sends attached files
    bool flush = true;
    std::uint64_t maxMessageSize = kDefaultMaxMessageSize;
    std::vector<std::string> tossCommand;  // the program and its arguments; empty: none
    std::vector<std::string> scanCommand;  // likewise
    std::filesystem::path binkdConfig;     // empty: none named
    DriveTable drives;
    std::vector<std::vector<std::string>> pluginLines;  // each begins with "WexPost"
    ConfigLines lines;
};

// An error of the configuration: its file, its line (0 for a setting that no
// line gives) and what is wrong.
struct ConfigError {
    std::filesystem::path file;
    int line = 0;
    std::string text;

    // "FILE:LINE: TEXT", or "FILE: TEXT" without a line.
    std::string formatted() const;
};

// A configuration read to its end: what could be read, and the error of
// every line that could not, for a report of all of them at once.
struct ConfigReading {
    HostConfig config;
    std::vector<ConfigError> errors;
};

ConfigReading readConfigText(std::string_view text, const std::filesystem::path &file);

// Reads configuration text; `file` names it in errors ("FILE:LINE: ...") and
// gives the directory that relative paths count from. Fails on an unknown
// keyword, a missing or malformed value, a setting given twice, or no
// NetmailArea; the first error is the one reported.
Result<HostConfig> parseConfig(std::string_view text, const std::filesystem::path &file);

// Reads and parses a configuration file.
Result<HostConfig> loadConfig(const std::filesystem::path &file);

}  // namespace wexpost::host
