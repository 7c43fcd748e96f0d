// Decimal numbers in text, under two policies: the system's own lenient
// reading (in the manner of atol) and a strict one for the host's files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wexpost {

// Leading white space, an optional sign, digits up to the first other
// character; no digits give 0. Saturates instead of overflowing.
std::int64_t parseDecimal(std::string_view text);

// A decimal number of 0 to 65535 that is the whole text; nullopt otherwise.
std::optional<std::uint16_t> parseWord(std::string_view text);

}  // namespace wexpost
