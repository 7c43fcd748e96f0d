/*
 * Folds, compares and cuts ASCII text. Comparisons go through lowerAscii on one byte at a time, so
 * bytes other than A to Z must match exactly. trim and splitWords return views into the caller's
 * text, which must outlive them, while toLowerAscii returns a copy.
 */
#include "base/ascii.h"

#include <algorithm>

namespace wexpost {

std::string toLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) c = lowerAscii(c);
    return lower;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view text, std::string_view blanks) {
    const std::size_t start = text.find_first_not_of(blanks);
    // Text that is empty or all blanks ends here, so the search from the back below is sure to
    // find a character.
    if (start == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

std::vector<std::string_view> splitWords(std::string_view text, std::string_view blanks) {
    std::vector<std::string_view> words;
    while (true) {
        const std::size_t start = text.find_first_not_of(blanks);
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const std::size_t end = text.find_first_of(blanks);
        words.push_back(text.substr(0, end));
        // The last word runs to the end of the text, and substr has already clamped the npos
        // length.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end);
    }
    return words;
}

}  // namespace wexpost
