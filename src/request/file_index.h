// The file index of the file base ("maxfiles"): which area holds a file.
// Its layout is in base/file_base_format.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace wexpost {

// The area number of the first index record whose name equals `name` (in any
// case); nullopt when none does or the index cannot be read.
std::optional<std::uint16_t> lookupFileIndex(std::string_view name);

// A name of the file index with the area that a lookup of it gives.
struct IndexedName {
    std::string_view name;  // as the record holds it
    std::string_view key;   // the name in lower case
    std::uint16_t area = 0;
};

// Hands `use` every name of the file index once, in the order of the
// lower-cased names as strings compare them, with the area of its first
// record: each file that
// lookupFileIndex can find, where it finds it. False, handing out nothing,
// when the index cannot be read or is too large to be taken in.
bool forEachIndexedName(const std::function<void(const IndexedName &)> &use);

}  // namespace wexpost
