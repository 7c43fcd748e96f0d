/*
 * Takes apart the log line that closes a request mail and tallies the mails that got no answer.
 * UnansweredRequests::notePluginLine() passes a line through readRequestOutcome() and then
 * notAnsweredReason(), and counts it only when both give a result. The parsers return views into
 * the caller's text, which must outlive them.
 */
#include "host/common/request_outcome.h"

#include "base/decimal.h"
#include "base/log_text.h"

namespace wexpost::host {
namespace {

constexpr std::string_view kPrefix = "request from ";
constexpr std::string_view kNotAnswered = "not answered";

}  // namespace

std::optional<RequestOutcome> readRequestOutcome(std::string_view text) {
    if (!text.starts_with(kPrefix)) return std::nullopt;
    // The outcome is the robot's own text and holds no arrow; an arrow in
    // the requester's texts is inside their quotes.
    const std::size_t arrow = findLastOutsideQuotes(text, kLogOutcomeSeparator);
    // An arrow that begins inside the prefix would make the length below wrap around; one right
    // behind the prefix gives an empty requester.
    if (arrow == std::string_view::npos || arrow < kPrefix.size()) return std::nullopt;
    return RequestOutcome{text.substr(kPrefix.size(), arrow - kPrefix.size()),
                          text.substr(arrow + kLogOutcomeSeparator.size())};
}

std::optional<std::string_view> notAnsweredReason(std::string_view outcome) {
    if (!outcome.starts_with(kNotAnswered)) return std::nullopt;
    outcome.remove_prefix(kNotAnswered.size());
    if (outcome.empty()) return outcome;
    if (!outcome.starts_with(" (") || !outcome.ends_with(')')) return std::nullopt;
    // Of "not answered (x)" the text left here is " (x)", 4 characters, so substr(2, 1) yields
    // "x".
    return outcome.substr(2, outcome.size() - 3);
}

int linesNotUnderstood(std::string_view outcome) {
    if (!outcome.starts_with("done, ")) return 0;
    for (const std::string_view ending : {" lines not understood", " line not understood"}) {
        if (!outcome.ends_with(ending)) continue;
        outcome.remove_suffix(ending.size());
        const std::size_t comma = outcome.rfind(", ");
        const std::string_view digits =
            comma == std::string_view::npos ? std::string_view() : outcome.substr(comma + 2);
        // Nine digits reach 999999999 at most, which an int holds.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return 0;
        return static_cast<int>(parseDecimal(digits));
    }
    return 0;
}

void UnansweredRequests::notePluginLine(std::string_view line) {
    if (line.empty()) return;
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    const std::optional<RequestOutcome> request = readRequestOutcome(line.substr(1));
    if (!request) return;
    const std::optional<std::string_view> reason = notAnsweredReason(request->outcome);
    if (!reason) return;
    ++total_;
    // The map's transparent comparator looks the view up as it is; a std::string is built only for
    // a new reason. A bare "not answered" counts under the empty key.
    const auto known = byReason_.find(*reason);
    if (known != byReason_.end())
        ++known->second;
    else
        byReason_.emplace(*reason, 1);
}

}  // namespace wexpost::host
