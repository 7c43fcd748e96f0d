#include "request/byte_count.h"

#include <algorithm>

#include "base/decimal.h"

namespace wexpost {

std::int64_t byteCount(std::string_view lowerText, std::int64_t megabyteFactor) {
    std::int64_t factor = 1;
    if (lowerText.find('k') != std::string_view::npos) factor = 1024;
    if (lowerText.find('m') != std::string_view::npos) factor = megabyteFactor;
    // Anything this large ends up at the callers' clamps either way.
    constexpr std::int64_t kBound = std::int64_t{1} << 40;
    return std::clamp(parseDecimal(lowerText), -kBound, kBound) * factor;
}

}  // namespace wexpost
