// What both deliveries share: the name a file goes by, and counting its size
// against the requester's byte limit.
#pragma once

#include <cstdint>
#include <string_view>

namespace wexpost {

// The part of a path behind its last "\", "/" or drive colon; the whole path
// when it holds none of them.
std::string_view baseName(std::string_view path);

// Logs " WEXPost - request for <path> ", adds `size` to the running total and
// tells whether the total still stays within `limit`. The total keeps the
// size also when it does not.
bool countAgainstLimit(std::string_view path, std::uint64_t size, std::int64_t &byteTotal,
                       std::int32_t limit);

}  // namespace wexpost
