// The line that closes every request mail in the log, as the host reads it
// back (the robot writes it, request/command_log.h):
//
//   request from REQUESTER -> OUTCOME
//
// OUTCOME is "done, C commands, F files sent, B bytes", with ", U lines not
// understood" behind it where the mail held lines without a command (an
// older robot never wrote it), "denied", "quota exceeded (WHY)" (the daily
// quota refused the whole mail) or "not answered (WHY)".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wexpost::host {

struct RequestOutcome {
    std::string_view requester;
    std::string_view outcome;
};

// The requester and outcome of a log entry's text (without its mark and
// stamp); nullopt for every other line.
std::optional<RequestOutcome> readRequestOutcome(std::string_view text);

// WHY of an outcome "not answered (WHY)", empty for a bare "not answered";
// nullopt for every other outcome.
std::optional<std::string_view> notAnsweredReason(std::string_view outcome);

// U of a "done" outcome that ends in ", U lines not understood" (or "1 line
// not understood"); 0 for every other outcome.
int linesNotUnderstood(std::string_view outcome);

// How many request mails went unanswered, by reason, counted from the lines
// the plug-in hands to its log function (mark character first).
class UnansweredRequests {
public:
    void notePluginLine(std::string_view line);
    int total() const { return total_; }
    const std::map<std::string, int, std::less<>> &byReason() const { return byReason_; }

private:
    int total_ = 0;
    std::map<std::string, int, std::less<>> byReason_;
};

}  // namespace wexpost::host
