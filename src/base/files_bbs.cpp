/*
 * Parses the text of a FILES.BBS into entries in a single pass. Each line's first character
 * decides whether it adds to the last entry or starts a new one, and every description line goes
 * through descriptionLine() before it is stored. The input is only viewed; the entries hold their
 * own copies.
 */
#include "base/files_bbs.h"

#include <algorithm>

namespace wexpost {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr char kEndOfText = '\x1A';  // Ctrl-Z: what follows it is not text

bool isControl(char c) {
    // A signed char would make bytes from 0x80 up negative, and thus wrongly below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool continuesDescription(char first) {
    return first == ' ' || first == '\t' || first == '+' || first == '|';
}

// A description line as it is kept: control characters made blanks, no
// blanks at its ends, cut to its bound.
std::string descriptionLine(std::string_view text) {
    text = text.substr(0, kDescriptionLineBound);
    std::string line = withoutControlCharacters(text);
    // Tabs are blanks by now, so a space is all there is to trim.
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return line.substr(start, line.find_last_not_of(' ') - start + 1);
}

// The text of a continuation line: without its leading blanks, one marker
// and the blanks behind it.
std::string_view continuationText(std::string_view line) {
    std::size_t at = line.find_first_not_of(kBlanks);
    if (at == std::string_view::npos) return {};
    // Only one marker goes: "  | + more" leaves "+ more".
    if (line[at] == '+' || line[at] == '|') ++at;
    line.remove_prefix(at);
    const std::size_t text = line.find_first_not_of(kBlanks);
    return text == std::string_view::npos ? std::string_view{} : line.substr(text);
}

}  // namespace

std::vector<FileDescription> parseFilesBbs(std::string_view text) {
    // Without a Ctrl-Z, find() gives npos and substr() keeps the whole text.
    text = text.substr(0, text.find(kEndOfText));
    std::vector<FileDescription> entries;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A CR LF pair ends the line at the CR and leaves an empty line before the LF, skipped
        // here.
        if (line.empty()) continue;

        if (continuesDescription(line.front())) {
            if (entries.empty()) continue;  // nothing above it to continue
            std::string more = descriptionLine(continuationText(line));
            if (!more.empty()) entries.back().lines.push_back(std::move(more));
            continue;
        }
        // A line holding just a name has no blank; npos is cut to its length.
        const std::size_t nameEnd = std::min(line.find_first_of(kBlanks), line.size());
        FileDescription entry{std::string(line.substr(0, nameEnd)), {}};
        const std::size_t rest = line.find_first_not_of(kBlanks, nameEnd);
        if (rest != std::string_view::npos) {
            std::string first = descriptionLine(line.substr(rest));
            if (!first.empty()) entry.lines.push_back(std::move(first));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string withoutControlCharacters(std::string_view text) {
    std::string clean(text);
    std::replace_if(clean.begin(), clean.end(), isControl, ' ');
    return clean;
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

}  // namespace wexpost
