// Byte counts written with a unit letter, as the size command and the
// permission file's "limit=" write them.
#pragma once

#include <cstdint>
#include <string_view>

namespace wexpost {

// The decimal number at the start of `lowerText` times its unit: 1024 when
// the text holds a "k" anywhere, `megabyteFactor` when it holds an "m" ("m"
// wins over "k", "k" over "b"), else 1. The number is bounded before it is
// multiplied, so the product never overflows; callers clamp it to their field.
std::int64_t byteCount(std::string_view lowerText, std::int64_t megabyteFactor);

}  // namespace wexpost
