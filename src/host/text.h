// Text conventions of the system: ASCII case folding, decimal conversion in
// the manner of atol, and copies cut to a field's capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wexpost/host_abi.h"

namespace wexpost {

char toLowerAscii(char c);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);
std::string toLowerAscii(std::string_view text);

// Leading white space, optional sign, digits up to the first other character;
// no digits give 0. Saturates instead of overflowing.
std::int64_t parseDecimal(std::string_view text);

// The first `capacity` characters of text (and no more than up to a NUL).
std::string cut(std::string_view text, std::size_t capacity);

// Copies text into a fixed field of `size` bytes: at most size - 1 characters,
// then zeros to the end of the field.
void copyToField(char *field, std::size_t size, std::string_view text);

// The text of a NUL-terminated field of `size` bytes, stopping at the NUL or
// at the field's end when it has none.
std::string_view fieldText(const char *field, std::size_t size);

// "z:n/f.p", the point always printed.
std::string formatAddress(const NetAddress &address);

// Reads "z:n/f.p": zone at the start, net behind the first ':', node behind
// the first '/', point behind the first '.'; a missing separator gives 0.
// Each number keeps its low 16 bits.
NetAddress parseAddress(std::string_view text);

}  // namespace wexpost
