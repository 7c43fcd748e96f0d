#include "request/wildcard.h"

#include "base/ascii.h"

namespace wexpost {

bool matchesWildcard(std::string_view pattern, std::string_view text) {
    // Greedy matching with one point to return to: the most recent star. A
    // later star makes returning to an earlier one unnecessary, so this runs
    // in time proportional to pattern length times text length at worst.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starAt = std::string_view::npos;  // pattern position behind the star
    std::size_t resumeAt = 0;                     // text position the star swallowed up to
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = ++p;
            resumeAt = t;
        } else if (p < pattern.size() && lowerAscii(pattern[p]) == lowerAscii(text[t])) {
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

}  // namespace wexpost
