/*
 * Compares, converts and copies short texts without regard to the locale. The case-blind
 * comparisons rest on the single-character toLowerAscii, field copies on cut, and address reading
 * on parseDecimal, which stops at the separator behind each number.
 */
#include "host/text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace wexpost {

char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as much of b as a is long.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return toLowerAscii(x) == toLowerAscii(y);
           });
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string toLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) c = toLowerAscii(c);
    return lower;
}

std::int64_t parseDecimal(std::string_view text) {
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying: with 922337203685477580 so far, a 7 still fits and gives the
        // maximum, an 8 saturates. Once there the value stays there, and its negation cannot
        // overflow.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::string cut(std::string_view text, std::size_t capacity) {
    text = text.substr(0, std::min(capacity, text.size()));
    return std::string(text.substr(0, std::min(text.size(), text.find('\0'))));
}

void copyToField(char *field, std::size_t size, std::string_view text) {
    if (size == 0) return;
    // One byte is held back for the closing zero. The copy is separate storage, so text may lie in
    // the field itself.
    const std::string copy = cut(text, size - 1);
    std::memcpy(field, copy.data(), copy.size());
    std::memset(field + copy.size(), 0, size - copy.size());
}

std::string_view fieldText(const char *field, std::size_t size) {
    // A view into the field, not a copy: it is valid only while the field is.
    return std::string_view(field, strnlen(field, size));
}

std::string formatAddress(const NetAddress &address) {
    return std::to_string(address.zone) + ':' + std::to_string(address.net) + '/' +
           std::to_string(address.node) + '.' + std::to_string(address.point);
}

NetAddress parseAddress(std::string_view text) {
    // Each separator is looked for in the whole text: "2:5020/1042.7" gives 2, 5020, 1042 and 7,
    // while "2:5020" leaves node and point 0.
    auto numberBehind = [text](char separator) -> std::uint16_t {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) return 0;
        return static_cast<std::uint16_t>(parseDecimal(text.substr(at + 1)));
    };
    return NetAddress{static_cast<std::uint16_t>(parseDecimal(text)), numberBehind(':'),
                      numberBehind('/'), numberBehind('.')};
}

}  // namespace wexpost
