// The file index of the file base ("maxfiles"): which area holds a file.
//
// Layout: 16-byte records one after the other from offset 0, no header.
//   offset  0, 12 bytes: file name, NUL-ended when shorter than 12 characters
//   offset 12,  2 bytes: area number, unsigned little-endian
//   offset 14,  2 bytes: not read
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wexpost {

// The area number of the first index record whose name equals `name` (in any
// case); nullopt when none does or the index cannot be read.
std::optional<std::uint16_t> lookupFileIndex(std::string_view name);

}  // namespace wexpost
