/*
 * Turns a batch's commit intents into the marker's text and back. The text is a fixed first line,
 * then for each intent a request line followed by its flow lines, and a fixed last line. Reading
 * is strict: one line that does not fit makes parseIntents() refuse the whole text, so a caller
 * gets every intent or none.
 */
#include "host/commit_marker.h"

#include <charconv>

#include "base/ascii.h"

namespace wexpost::host {
namespace {

constexpr std::string_view kFirstLine = "wexpost commit\n";
constexpr std::string_view kLastLine = "end\n";

template <typename Number>
bool whole(std::string_view text, Number &number, int base = 10) {
    // from_chars() would take a '-' for a signed type. With the check on the end below, "12x" and
    // numbers out of range fail as well.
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

bool holdsControl(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 on would be negative there and count
    // as control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// "flow <flow file>\t<line>"; neither part empty or holding a control character.
std::optional<FlowLine> parseFlowLine(std::string_view line) {
    constexpr std::string_view kTag = "flow ";
    if (!line.starts_with(kTag)) return std::nullopt;
    line.remove_prefix(kTag.size());
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    // Splits at the first tab; a further one lands in the line part, where holdsControl() refuses
    // it.
    FlowLine flow{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
    if (flow.flowFile.empty() || flow.line.empty() || holdsControl(flow.flowFile) ||
        holdsControl(flow.line))
        return std::nullopt;
    return flow;
}

std::optional<CommitIntent> parseLine(std::string_view line) {
    const auto words = splitWords(line, " ");
    CommitIntent intent;
    // The count of words is checked first, since the other conditions index into them.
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
        // Names and lines are written as given: an empty one, or one with a control character,
        // does not read back as written.
        for (const FlowLine &flow : intent.flows)
            text += "flow " + flow.flowFile + "\t" + flow.line + "\n";
    }
    text += kLastLine;
    return text;
}

std::optional<std::vector<CommitIntent>> parseIntents(std::string_view text) {
    // A text cut off while being written lacks the last line and is refused. The size check keeps
    // the subtraction below from wrapping; first and last line alone give an empty list, not
    // nullopt.
    if (!text.starts_with(kFirstLine) || !text.ends_with(kLastLine) ||
        text.size() < kFirstLine.size() + kLastLine.size())
        return std::nullopt;
    text = text.substr(kFirstLine.size(), text.size() - kFirstLine.size() - kLastLine.size());
    std::vector<CommitIntent> intents;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end);
        if (line.starts_with("flow ")) {
            const auto flow = parseFlowLine(line);
            // A flow line belongs to the request line before it, so one ahead of any request has
            // no owner.
            if (!flow || intents.empty()) return std::nullopt;
            intents.back().flows.push_back(*flow);
        } else {
            const auto intent = parseLine(line);
            if (!intent) return std::nullopt;
            intents.push_back(*intent);
        }
        text.remove_prefix(end + 1);
    }
    return intents;
}

}  // namespace wexpost::host
