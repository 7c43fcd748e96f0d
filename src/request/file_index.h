// The file index of the file base ("maxfiles"): which area holds a file.
// Its layout is in base/file_base_format.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wexpost {

// The area number of the first index record whose name equals `name` (in any
// case); nullopt when none does or the index cannot be read.
std::optional<std::uint16_t> lookupFileIndex(std::string_view name);

}  // namespace wexpost
