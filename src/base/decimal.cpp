/*
 * Reads decimal numbers in two ways: parseDecimal takes what it can and never fails, while
 * parseWord refuses text that is not entirely a number in range.
 */
#include "base/decimal.h"

#include <charconv>
#include <limits>

namespace wexpost {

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
        // Testing before multiplying avoids overflow, and once at kMax the value stays there.
        // Negative input therefore stops at -kMax, which can always be negated.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<std::uint16_t> parseWord(std::string_view text) {
    // Five digits suffice for 65535. Leading zeros count towards the limit, so "00042" passes and
    // "000042" does not.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace wexpost
