/*
 * Reads the system clock as local time and packs it, giving a default DateStamp when the
 * conversion fails.
 */
#include "reply/date_stamp.h"

#include <ctime>

#include "base/fido_date.h"

namespace wexpost {

DateStamp CurrentDateStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return DateStamp{};
    return packDateClamped(local);
}

}  // namespace wexpost
