// `wexpost stats`: who asked the robot for what, read back from its log: the
// request mails of each requester (answered, denied, not answered), the
// files sent to each and their bytes, how often each file went out, and why
// the mails not answered were not.
// It reads the lines that the robot writes for every request mail and every
// command (request/command_log.h):
//
//   request from REQUESTER -> done, ... | denied | not answered (WHY)
//   get for REQUESTER: PATH -> sent as N parts, B bytes | attached, B bytes | ...
//
// split at the separators outside the texts the log quotes (base/log_text.h).
// Requesters and files are named as the log names them; what it prints of
// them holds no byte outside printable ASCII.
#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/config/host_config.h"

namespace wexpost::host {

struct CivilDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    auto operator<=>(const CivilDate &) const = default;
};

// "YYYY-MM-DD"; nullopt for anything else.
std::optional<CivilDate> parseCivilDate(std::string_view text);

// What the log says, summed up.
class LogStatistics {
public:
    // Only lines on or after `since` count. A log line carries no year: a
    // line dated after `today` (by month and day) is taken to be of the year
    // before, so a log may span up to a year.
    LogStatistics(std::optional<CivilDate> since, CivilDate today);

    // Reads log lines; lines of other kinds and of other programs are passed
    // over.
    void read(std::istream &log);
    void line(std::string_view line);

    // The tables, as `wexpost stats` prints them.
    void print(std::ostream &out) const;

    struct Requester {
        std::string name;
        int mails = 0;
        int denied = 0;
        int notAnswered = 0;
        int files = 0;
        long long bytes = 0;
        int refused = 0;  // get commands that ended in a refusal
    };
    struct File {
        std::string path;
        int times = 0;
        long long bytes = 0;
    };
    const std::vector<Requester> &requesters() const { return requesters_; }
    const std::vector<File> &files() const { return files_; }
    // The request mails not answered, by the reason their line gives (empty
    // for none), in the order the reasons first appear.
    struct Reason {
        std::string why;
        int mails = 0;
    };
    const std::vector<Reason> &unanswered() const { return unanswered_; }

private:
    Requester &requester(std::string_view name);

    std::optional<CivilDate> since_;
    CivilDate today_;
    std::vector<Requester> requesters_;  // in the order they first appear
    std::vector<File> files_;
    std::vector<Reason> unanswered_;
};

struct StatsOptions {
    std::optional<CivilDate> since;
    std::vector<std::filesystem::path> logs;  // empty: the configured LogFile; "-": standard input
};

// Prints the statistics of the logs.
Status statsCommand(const HostConfig &config, const StatsOptions &options);

}  // namespace wexpost::host
