// `wexpost stats`: who asked the robot for what, read back from its log: the
// request mails of each requester (answered, denied, not answered), the
// files sent to each and their bytes, how often each file went out, and why
// the mails not answered were not; the days the log covers, the names asked
// for and not found, and the commands refused by reason.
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
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/civil_date.h"
#include "host/config/host_config.h"

namespace wexpost::host {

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

    // The tables, as `wexpost stats` prints them; with `daily` the totals of
    // each day first. Byte counts in the tables as a person reads them
    // (1.2 MiB), the total also exact.
    void print(std::ostream &out, bool daily = false) const;
    // One table as comma-separated values with a heading row, exact byte
    // counts: a row per requester, or with `daily` a row per day.
    void printCsv(std::ostream &out, bool daily = false) const;

    struct Requester {
        std::string name;
        int mails = 0;
        int denied = 0;
        int notAnswered = 0;
        int files = 0;
        long long bytes = 0;
        int refused = 0;        // get commands that ended in a refusal
        int notUnderstood = 0;  // lines of its mails that held no command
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
    // Get commands refused, by reason ("not found", "limit violation",
    // "access violation (outside the read list)"), in the order the reasons
    // first appear; and the paths not found, with how often each was asked for.
    struct Count {
        std::string what;
        int times = 0;
    };
    const std::vector<Count> &refusals() const { return refusals_; }
    const std::vector<Count> &notFound() const { return notFound_; }
    // The totals of each day, in date order; the first and last day of the
    // lines counted (none without any).
    struct Day {
        int mails = 0;
        int denied = 0;
        int notAnswered = 0;
        int files = 0;
        long long bytes = 0;
        int refused = 0;
    };
    const std::map<CivilDate, Day> &days() const { return days_; }
    std::optional<CivilDate> firstDay() const;
    std::optional<CivilDate> lastDay() const;

private:
    Requester &requester(std::string_view name);
    // The day of a line; nullopt where its stamp names no month.
    std::optional<CivilDate> dateOf(std::string_view line) const;
    void printDaily(std::ostream &out) const;

    std::optional<CivilDate> since_;
    CivilDate today_;
    std::vector<Requester> requesters_;  // in the order they first appear
    std::vector<File> files_;
    std::vector<Reason> unanswered_;
    std::vector<Count> refusals_;
    std::vector<Count> notFound_;
    std::map<CivilDate, Day> days_;
};

struct StatsOptions {
    std::optional<CivilDate> since;
    bool daily = false;          // the totals of each day too
    bool csv = false;            // one table as comma-separated values
    std::filesystem::path html;  // not empty: the statistics as a web page there, nothing printed
    std::vector<std::filesystem::path> logs;  // empty: the configured LogFile; "-": standard input
};

// Prints the statistics of the logs.
Status statsCommand(const HostConfig &config, const StatsOptions &options);

}  // namespace wexpost::host
