#include "reply/byte_limit.h"

#include <algorithm>
#include <limits>

#include "core/log.h"
#include "core/settings.h"

namespace wexpost {

std::int64_t totalWith(std::int64_t byteTotal, std::uint64_t size) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const auto added = static_cast<std::int64_t>(std::min<std::uint64_t>(size, kMax));
    return byteTotal > kMax - added ? kMax : byteTotal + added;
}

bool countAgainstLimit(std::string_view path, std::uint64_t size, std::int64_t &byteTotal,
                       std::int32_t limit) {
    const int shown = static_cast<int>(std::min(path.size(), kPathCapacity));
    logLongLine(" WEXPost - request for %.*s ", shown, path.data());
    byteTotal = totalWith(byteTotal, size);
    return byteTotal <= limit;
}

}  // namespace wexpost
