/*
 * Takes the text of a netmail apart into control lines and body, and puts it together again around
 * a set of addresses. On the way in, splitText() yields the control lines, among which
 * msgidSerial() and messageAddresses() look up values through keywordValue(). On the way out,
 * composeText() joins composeControl(), the body and bodyEnding(), while setHeaderAddresses() puts
 * the addresses into the header fields. Held in a list, a control line has neither its 0x01 nor
 * its CR; the composing functions add them back. No state is kept between calls.
 */
#include "host/area/message_text.h"

#include <charconv>
#include <optional>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/fido_address.h"

namespace wexpost::host {
namespace {

constexpr char kControlMark = '\x01';

// The value of a control line with this keyword (in any letter case, then a
// blank or the end of the line), without the blanks around it; nullopt for a
// line of another keyword.
std::optional<std::string_view> keywordValue(std::string_view line, std::string_view keyword) {
    if (line.size() < keyword.size() || !equalsIgnoreCase(line.substr(0, keyword.size()), keyword))
        return std::nullopt;
    const std::string_view value = line.substr(keyword.size());
    // The keyword must end here: "INTLX 1" is not an INTL line. A bare "INTL" does match, with an
    // empty value, which callers must tell apart from nullopt.
    if (!value.empty() && value.front() != ' ') return std::nullopt;
    return trim(value, " ");
}

bool isAddressingLine(std::string_view line) {
    return keywordValue(line, "INTL") || keywordValue(line, "FMPT") || keywordValue(line, "TOPT");
}

// Appends one stored control line: 0x01, the line, a carriage return.
void appendControl(std::string &text, std::string_view line) {
    text.push_back(kControlMark);
    text.append(line);
    text.push_back('\r');
}

// "z:n/f z:n/f", destination first.
std::optional<Addressing> parseIntl(std::string_view value) {
    const std::size_t blank = value.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    // The value comes trimmed, so its first blank lies between the two addresses; further blanks
    // there are skipped.
    std::string_view second = value.substr(blank + 1);
    while (!second.empty() && second.front() == ' ') second.remove_prefix(1);
    const auto destination = parseAddress(value.substr(0, blank));
    const auto origin = parseAddress(second);
    if (!destination || !origin) return std::nullopt;
    // The line names the destination first, Addressing the origin: "2:280/1 1:120/3" has origin
    // 1:120/3 and destination 2:280/1.
    return Addressing{*origin, *destination};
}

}  // namespace

// Walks the text one CR at a time. Control lines are collected from anywhere in it, so their place
// among the body lines is lost, but the order within each group stays.
MessageText splitText(std::string_view text) {
    MessageText result;
    while (!text.empty()) {
        const std::size_t end = text.find('\r');
        std::string_view line = text.substr(0, end);
        const bool ended = end != std::string_view::npos;
        text.remove_prefix(ended ? end + 1 : text.size());

        // Only the probe loses a leading line feed; a body line is appended with it, as it was
        // stored.
        std::string_view probe = line;
        if (!probe.empty() && probe.front() == '\n') probe.remove_prefix(1);
        if (!probe.empty() && probe.front() == kControlMark) {
            // One stored line may hold several 0x01 marks: "\x01A\x01B" becomes the two control
            // lines "A" and "B".
            for (std::string &piece : splitControl(probe))
                result.control.push_back(std::move(piece));
            continue;
        }
        result.body.append(line);
        // A last line without its CR stays without one here; bodyEnding() supplies it when the
        // text is composed.
        if (ended) result.body.push_back('\r');
    }
    return result;
}

std::string joinControl(const std::vector<std::string> &lines) {
    std::string information;
    for (const std::string &line : lines) {
        information.push_back(kControlMark);
        information.append(line);
    }
    return information;
}

std::vector<std::string> splitControl(std::string_view information) {
    std::vector<std::string> lines;
    while (!information.empty()) {
        // Dropping the mark first makes each turn consume something, even for two marks in a row,
        // so the loop ends. "\x01A\r\x01\x01B" gives "A" and "B"; text before the first mark
        // counts as a line too.
        if (information.front() == kControlMark) information.remove_prefix(1);
        const std::size_t end = information.find(kControlMark);
        std::string_view line = information.substr(0, end);
        information.remove_prefix(line.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

std::optional<std::uint32_t> msgidSerial(const std::vector<std::string> &control) {
    // The first MSGID line decides: if its serial is malformed the result is nullopt, and later
    // lines are not tried.
    for (const std::string &line : control) {
        const auto value = keywordValue(line, "MSGID:");
        if (!value) continue;
        // The serial is the last word: "2:280/100 1a2b3c4d" gives 0x1a2b3c4d. Without a blank,
        // rfind() + 1 wraps to 0 and the whole value is taken, which the test for a blank below
        // rejects.
        const std::string_view serial = value->substr(value->rfind(' ') + 1);
        std::uint32_t number = 0;
        const auto [end, error] =
            std::from_chars(serial.data(), serial.data() + serial.size(), number, 16);
        if (serial.empty() || serial.size() > 8 || value->find(' ') == std::string_view::npos ||
            error != std::errc() || end != serial.data() + serial.size())
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

Addressing messageAddresses(const StoredMessage &message, const std::vector<std::string> &control) {
    Addressing result;
    result.origin = {message.origZone, message.origNet, message.origNode, message.origPoint};
    result.destination = {message.destZone, message.destNet, message.destNode, message.destPoint};
    // Header values stand until a well-formed line replaces them, and a later line overrides an
    // earlier one of the same keyword. INTL contributes zones only, even though it spells out net
    // and node.
    for (const std::string &line : control) {
        if (const auto intlValue = keywordValue(line, "INTL")) {
            if (const auto intl = parseIntl(*intlValue)) {
                result.origin.zone = intl->origin.zone;
                result.destination.zone = intl->destination.zone;
            }
        } else if (const auto fromPoint = keywordValue(line, "FMPT")) {
            if (const auto point = parseWord(*fromPoint)) result.origin.point = *point;
        } else if (const auto toPoint = keywordValue(line, "TOPT")) {
            if (const auto point = parseWord(*toPoint)) result.destination.point = *point;
        }
    }
    return result;
}

std::string composeControl(const Addressing &addressing, const std::vector<std::string> &control) {
    std::string text;
    appendControl(
        text, "INTL " + formatNode(addressing.destination) + " " + formatNode(addressing.origin));
    // INTL is written in any case, a point line only for a point other than 0. With origin point 5
    // and destination point 0, INTL is followed by "FMPT 5" and no TOPT.
    if (addressing.origin.point != 0)
        appendControl(text, "FMPT " + std::to_string(addressing.origin.point));
    if (addressing.destination.point != 0)
        appendControl(text, "TOPT " + std::to_string(addressing.destination.point));
    // Old addressing lines are left out, or they would follow the new ones and win when
    // messageAddresses() reads the text back.
    for (const std::string &line : control)
        if (!isAddressingLine(line)) appendControl(text, line);
    return text;
}

std::string_view bodyEnding(std::string_view body) {
    // Tossers append control lines (^AVia) right behind the text: a last line
    // without its CR would have one glued onto it.
    return !body.empty() && body.back() != '\r' ? "\r" : "";
}

std::string composeText(const Addressing &addressing, const std::vector<std::string> &control,
                        std::string_view body) {
    std::string text = composeControl(addressing, control);
    text.append(body);
    text.append(bodyEnding(body));
    return text;
}

void setHeaderAddresses(StoredMessage &message, const Addressing &addressing) {
    message.origZone = addressing.origin.zone;
    message.origNet = addressing.origin.net;
    message.origNode = addressing.origin.node;
    message.origPoint = addressing.origin.point;
    message.destZone = addressing.destination.zone;
    message.destNet = addressing.destination.net;
    message.destNode = addressing.destination.node;
    message.destPoint = addressing.destination.point;
}

}  // namespace wexpost::host
