// ASCII text as FidoNet names, keywords, control lines and paths use it: the
// case of the letters A to Z folded (and of nothing else), blanks, and the
// words between them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wexpost {

constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A to Z lowered.
std::string toLowerAscii(std::string_view text);

bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);

// The text without the characters of `blanks` at either end.
std::string_view trim(std::string_view text, std::string_view blanks);

// The words of a text: the runs of characters not in `blanks`, in order.
std::vector<std::string_view> splitWords(std::string_view text, std::string_view blanks);

}  // namespace wexpost
