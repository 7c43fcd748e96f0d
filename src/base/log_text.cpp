/*
 * Turns arbitrary text into something that can stand in a log line, and finds separators in
 * finished lines without being misled by quoted text. quoteForLog() first asks standsBareInLog()
 * and adds quotes and escapes only when that fails; the two escape functions share one loop and
 * differ only in the predicate that picks the bytes. Both finders run the same quote-aware walk,
 * which relies on the backslash rule that quoteForLog() writes by, so the two must change
 * together. Nothing is kept between calls.
 */
#include "base/log_text.h"

#include <algorithm>

namespace wexpost {
namespace {

constexpr bool isPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
constexpr bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void appendHex(std::string &out, unsigned char c) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
}

template <typename Escaped>
std::string escapeWhere(std::string_view text, Escaped escaped) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (escaped(byte))
            appendHex(out, byte);
        else
            out += c;
    }
    return out;
}

// The blanks matter because a separator may form only with a neighbour: "Bob:" holds no ": ", but
// padded to " Bob: " it does, so it counts as holding one.
bool holdsSeparatorWithBlanks(std::string_view text) {
    std::string padded;
    padded.reserve(text.size() + 2);
    padded += ' ';
    padded += text;
    padded += ' ';
    return padded.find(kLogObjectSeparator) != std::string::npos ||
           padded.find(kLogOutcomeSeparator) != std::string::npos;
}

// Calls `found(position)` for every start of `separator` outside quotes, in
// order, until it returns true.
template <typename Found>
void eachOutsideQuotes(std::string_view line, std::string_view separator, std::size_t from,
                       Found found) {
    bool quoted = false;
    // Walks from 0 even when `from` is larger, since whether a position is quoted depends on the
    // quotes before it.
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted) {
            if (c == '\\')
                ++at;  // the escaped character, a quote too
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
            continue;
        }
        if (at >= from && line.substr(at).starts_with(separator) && found(at)) return;
    }
}

}  // namespace

bool standsBareInLog(std::string_view text) {
    return std::all_of(
               text.begin(), text.end(),
               [](char c) { return isPrintable(static_cast<unsigned char>(c)) && c != '"'; }) &&
           !holdsSeparatorWithBlanks(text);
}

std::string quoteForLog(std::string_view text) {
    if (standsBareInLog(text)) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Without the doubled backslash, a text ending in one would make the closing quote read as
        // escaped.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (!isPrintable(byte)) {
            appendHex(out, byte);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::size_t findOutsideQuotes(std::string_view line, std::string_view separator, std::size_t from) {
    std::size_t result = std::string_view::npos;
    eachOutsideQuotes(line, separator, from, [&](std::size_t at) {
        result = at;
        return true;
    });
    return result;
}

std::size_t findLastOutsideQuotes(std::string_view line, std::string_view separator) {
    std::size_t result = std::string_view::npos;
    eachOutsideQuotes(line, separator, 0, [&](std::size_t at) {
        result = at;
        // Turning each match down keeps the walk going, so the last one stored in `result` stands.
        return false;
    });
    return result;
}

std::string escapeControls(std::string_view text) { return escapeWhere(text, isControl); }

std::string escapeUnprintable(std::string_view text) {
    return escapeWhere(text, [](unsigned char c) { return !isPrintable(c); });
}

}  // namespace wexpost
