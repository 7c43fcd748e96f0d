// The byte limit of a request mail: what both deliveries count a file
// against.
#pragma once

#include <cstdint>
#include <string_view>

namespace wexpost {

// The running total with `size` added, held at the largest value rather
// than overflowing.
std::int64_t totalWith(std::int64_t byteTotal, std::uint64_t size);

// Logs " WEXPost - request for <path> ", adds `size` to the running total and
// tells whether the total still stays within `limit`. The total keeps the
// size also when it does not.
bool countAgainstLimit(std::string_view path, std::uint64_t size, std::int64_t &byteTotal,
                       std::int32_t limit);

}  // namespace wexpost
