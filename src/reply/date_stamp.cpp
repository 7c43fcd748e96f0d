#include "reply/date_stamp.h"

#include <algorithm>

#include "reply/reply_writer.h"

namespace wexpost {

DateStamp packDateStamp(const std::tm &local) {
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107) - 1980;
    const int month = local.tm_mon + 1;
    DateStamp stamp;
    stamp.date = static_cast<std::uint16_t>(local.tm_mday + month * 32 + year * 512);
    stamp.time =
        static_cast<std::uint16_t>(local.tm_sec / 2 + local.tm_min * 32 + local.tm_hour * 2048);
    return stamp;
}

DateStamp CurrentDateStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return DateStamp{};
    return packDateStamp(local);
}

}  // namespace wexpost
