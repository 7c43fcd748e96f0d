// Texts that several replies share, defined once: the code that writes them
// and the code that sizes a buffer for them both use these, so the two
// cannot drift apart.
#pragma once

#include <cstddef>
#include <string_view>

#include "wexpost/version.h"

namespace wexpost {

// The last line of every reply body, written without a line end.
inline constexpr std::string_view kTearLine = "--- " WEXPOST_VERSION_TEXT;

// The frame of one part of an encoded delivery:
//
//   wexpost-begin            every part
//   begin <mode> <name>      the first part: owner's permission bits in octal
//   <data lines>
//   `                        the last part: the empty line and "end"
//   end
//   wexpost-end              every part
//   --- WexPost 1.10b        the tear line
inline constexpr std::string_view kPartBegin = "wexpost-begin\r";
inline constexpr std::string_view kBeginLinePrefix = "begin ";
inline constexpr std::size_t kModeDigits = 3;  // at most, for bits 0 to 0700
inline constexpr std::string_view kDataEnd = "`\rend\r";
inline constexpr std::string_view kPartEnd = "wexpost-end\r";

// The length of the begin line "begin <mode> <name>\r" at its longest.
constexpr std::size_t beginLineCapacity(std::size_t nameLength) {
    return kBeginLinePrefix.size() + kModeDigits + 1 + nameLength + 1;
}

}  // namespace wexpost
