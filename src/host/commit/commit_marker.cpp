/*
 * Writes a batch's commit intents as the marker's text and reads them back. A flow or charge line
 * belongs to the nearest request line above it, so the order of lines carries meaning. Reading is
 * strict: a bad request or charge line fails the whole text, while a bad flow line is only set
 * aside and its line number reported.
 */
#include "host/commit/commit_marker.h"

#include <charconv>

#include "base/ascii.h"
#include "base/text_lines.h"

namespace wexpost::host {
namespace {

constexpr std::string_view kFirstLine = "wexpost commit\n";
constexpr std::string_view kLastLine = "end\n";
constexpr std::string_view kFlowTag = "flow ";
constexpr std::string_view kChargeTag = "charge ";

// The text must be used up entirely: "12x" stops at the x and fails, and so does a value too large
// for its type, such as 65536 for the 16-bit attribute. Signs are refused for every type alike.
template <typename Number>
bool whole(std::string_view text, Number &number, int base = 10) {
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number, base);
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

std::string requestLine(const CommitIntent &intent) {
    std::string line = handledLine(intent.request);  // "<number> <hex>\n"
    line.pop_back();
    return "request " + line + " " + std::to_string(intent.disposition) + " " +
           std::to_string(intent.attribute) + " " + std::to_string(intent.replies) + "\n";
}

// The numbers are parsed first, then the line is formatted again and compared: "request 012 ..."
// yields 12, is written back as "12" and so is refused.
std::optional<CommitIntent> parseLine(std::string_view line) {
    const auto words = splitWords(line, " ");
    CommitIntent intent;
    if (words.size() != 6 || words[0] != "request" || words[2].size() != 16 ||
        !whole(words[1], intent.request.number) || intent.request.number == 0 ||
        !whole(words[2], intent.request.fingerprint, 16) || !whole(words[3], intent.disposition) ||
        !whole(words[4], intent.attribute) || !whole(words[5], intent.replies))
        return std::nullopt;
    // Exactly as written: one blank between the words, no leading zeros.
    if (requestLine(intent) != std::string(line) + "\n") return std::nullopt;
    return intent;
}

}  // namespace

std::string formatIntents(const std::vector<CommitIntent> &intents) {
    std::string text(kFirstLine);
    for (const CommitIntent &intent : intents) {
        text += requestLine(intent);
        for (const FlowLine &flow : intent.flows) text += "flow " + formatFlowLine(flow) + "\n";
        // The base is repeated on each charge line. A request without charges writes none, so its
        // quotaBase reads back as 0.
        for (const QuotaCharge &charge : intent.charges)
            text += std::string(kChargeTag) + std::to_string(intent.quotaBase) + " " +
                    formatQuotaCharge(charge) + "\n";
    }
    text += kLastLine;
    return text;
}

std::optional<std::vector<CommitIntent>> parseIntents(std::string_view text,
                                                      std::vector<std::size_t> *dropped) {
    // The size test keeps the subtraction below from wrapping. A text of just the two framing
    // lines passes and gives an empty list.
    if (!text.starts_with(kFirstLine) || !text.ends_with(kLastLine) ||
        text.size() < kFirstLine.size() + kLastLine.size())
        return std::nullopt;
    text = text.substr(kFirstLine.size(), text.size() - kFirstLine.size() - kLastLine.size());
    std::vector<CommitIntent> intents;
    std::vector<std::size_t> bad;
    for (const TextLine &read : TextLines(text)) {
        // Catches a last line that runs into the end mark, as in "... 14 13 4end", which the test
        // of the text's ending lets through.
        if (!read.ended) return std::nullopt;
        const std::string_view line = read.text;
        if (line.starts_with(kChargeTag)) {
            // "charge BASE CHARGE": every charge of a request names the same base.
            const std::string_view rest = line.substr(kChargeTag.size());
            const std::size_t blank = rest.find(' ');
            std::uint64_t base = 0;
            const auto charge = blank == std::string_view::npos
                                    ? std::nullopt
                                    : parseQuotaCharge(rest.substr(blank + 1));
            // The charge is tested first because without a blank there is no base to cut out.
            // Comparing with to_string() refuses a base such as "041".
            if (!charge || !whole(rest.substr(0, blank), base) || intents.empty() ||
                (!intents.back().charges.empty() && intents.back().quotaBase != base) ||
                rest.substr(0, blank) != std::to_string(base))
                return std::nullopt;
            intents.back().quotaBase = base;
            intents.back().charges.push_back(*charge);
        } else if (line.starts_with(kFlowTag)) {
            const auto flow = parseFlowLine(line.substr(kFlowTag.size()));
            if (flow && !intents.empty())
                intents.back().flows.push_back(*flow);
            else
                bad.push_back(read.number + 1);  // the first line was taken off
        } else {
            const auto intent = parseLine(line);
            if (!intent) return std::nullopt;
            intents.push_back(*intent);
        }
    }
    // Reached only when the marker is accepted: on nullopt the caller's list keeps what it held.
    if (dropped != nullptr) *dropped = std::move(bad);
    return intents;
}

}  // namespace wexpost::host
