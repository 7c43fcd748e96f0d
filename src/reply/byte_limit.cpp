#include "reply/byte_limit.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "base/log_text.h"
#include "base/system_path.h"
#include "core/log.h"
#include "core/settings.h"

namespace wexpost {

std::int64_t totalWith(std::int64_t byteTotal, std::uint64_t size) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const auto added = static_cast<std::int64_t>(std::min<std::uint64_t>(size, kMax));
    return byteTotal > kMax - added ? kMax : byteTotal + added;
}

namespace {

// " WEXPost - request for <path> ", the path quoted for the log; lost when
// memory runs out for it, the file is counted all the same.
void logRequestFor(std::string_view path) noexcept {
    try {
        const std::string shown = quoteForLog(path.substr(0, kPathCapacity));
        logLongLine(" WEXPost - request for %s ", shown.c_str());
    } catch (const std::bad_alloc &) {
    }
}

}  // namespace

bool countAgainstLimit(std::string_view path, std::uint64_t size, std::int64_t &byteTotal,
                       std::int32_t limit) {
    logRequestFor(path);
    byteTotal = totalWith(byteTotal, size);
    return byteTotal <= limit;
}

}  // namespace wexpost
