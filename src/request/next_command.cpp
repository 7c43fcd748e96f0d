#include "request/next_command.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "core/settings.h"

namespace wexpost {
namespace {

constexpr char kLineEnd = '\r';  // a line feed is an ordinary character in a body
constexpr char kBlank = ' ';     // the only separator of word and argument
constexpr char kControlLineMark = '\x01';

struct CommandWord {
    std::string_view word;
    CommandState state;
};

constexpr CommandWord kCommandWords[] = {
    {"get", CommandState::Get},       {"help", CommandState::Help},    {"size", CommandState::Size},
    {"status", CommandState::Status}, {"sum", CommandState::Sum},      {"list", CommandState::List},
    {"find", CommandState::Find},     {"---", CommandState::Finished},
};

// "From:", "Subject:", "X-Mailer:": the name of a header line of Internet mail.
bool isHeaderName(std::string_view word) {
    if (word.size() < 2 || !word.ends_with(':')) return false;
    word.remove_suffix(1);
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

CommandState stateOfWord(std::string_view word) {
    for (const CommandWord &command : kCommandWords)
        if (equalsIgnoreCase(word, command.word)) return command.state;
    return CommandState::NextLine;
}

}  // namespace

CommandState nextCommand(BodyCursor &cursor, std::string &argument) {
    if (cursor.done) return CommandState::Finished;

    std::string_view line = cursor.rest;
    const std::size_t end = cursor.rest.find(kLineEnd);
    if (end == std::string_view::npos) {
        cursor.rest = {};
        cursor.done = true;
    } else {
        line = cursor.rest.substr(0, end);
        cursor.rest.remove_prefix(end + 1);
    }
    // A line is worked on in a 256-byte buffer: anything behind 255 characters
    // is not part of it.
    line = line.substr(0, std::min(line.size(), kPathCapacity));

    const std::size_t wordStart = line.find_first_not_of(kBlank);
    if (wordStart == std::string_view::npos) {
        cursor.headerLines = false;
        return CommandState::NextLine;
    }
    const std::size_t wordEnd = std::min(line.find(kBlank, wordStart), line.size());
    const std::string_view word = line.substr(wordStart, wordEnd - wordStart);
    const bool headerLine = cursor.headerLines && wordStart == 0 && isHeaderName(word);
    cursor.headerLines = headerLine;

    // The argument is everything behind the one blank that ends the word,
    // further blanks included.
    argument = wordEnd < line.size() ? line.substr(wordEnd + 1) : std::string_view{};
    const CommandState state = stateOfWord(word);
    if (state == CommandState::NextLine && !headerLine && line[wordStart] != kControlLineMark)
        ++cursor.notUnderstood;
    return state;
}

}  // namespace wexpost
