// ASCII text helpers: letter case, as FidoNet names, keywords and month names
// use it, and blanks and the words between them.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace wexpost::tool {

inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// The text without the characters of `blanks` at either end.
inline std::string_view trim(std::string_view text, std::string_view blanks) {
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

// The words of a text: the runs of characters not in `blanks`, in order.
inline std::vector<std::string_view> splitWords(std::string_view text, std::string_view blanks) {
    std::vector<std::string_view> words;
    while (true) {
        const std::size_t start = text.find_first_not_of(blanks);
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const std::size_t end = text.find_first_of(blanks);
        words.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end);
    }
    return words;
}

}  // namespace wexpost::tool
