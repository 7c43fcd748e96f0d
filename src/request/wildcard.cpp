#include "request/wildcard.h"

#include "base/ascii.h"

namespace wexpost {
namespace {

enum class Reach {
    WholeText,  // the pattern must cover the text from its first to its last character
    AnyRun,     // it may begin and end anywhere in the text
};

bool matches(std::string_view pattern, std::string_view text, bool questionMark, Reach reach) {
    // Greedy matching with one point to return to: the most recent star. A
    // later star makes returning to an earlier one unnecessary, so this runs
    // in time proportional to pattern length times text length at worst. A
    // pattern that may stand anywhere begins with an unwritten star.
    const bool anywhere = reach == Reach::AnyRun;
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starAt = anywhere ? 0 : std::string_view::npos;  // pattern position behind the star
    std::size_t resumeAt = 0;  // text position the star swallowed up to
    while (t < text.size()) {
        if (anywhere && p == pattern.size()) return true;  // an unwritten star at its end
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = ++p;
            resumeAt = t;
        } else if (p < pattern.size() && ((questionMark && pattern[p] == '?') ||
                                          lowerAscii(pattern[p]) == lowerAscii(text[t]))) {
            ++p;
            ++t;
        } else if (starAt != std::string_view::npos) {
            p = starAt;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view text) {
    return matches(pattern, text, false, Reach::WholeText);
}

bool holdsWord(std::string_view text, std::string_view word) {
    return matches(word, text, true, Reach::AnyRun);
}

}  // namespace wexpost
