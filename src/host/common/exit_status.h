// The exit status of the wexpost program, which scripts and cron rely on.
#pragma once

#include "host/common/status.h"

namespace wexpost::host {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitBusy = 75;  // another run or the tosser holds the area (EX_TEMPFAIL)

// 0 for success, 75 for a busy area, 2 for wrong usage, 1 for any other
// failure.
inline int exitStatusOf(const Status &status) {
    switch (status.code()) {
        case Status::Code::Ok:
            return kExitOk;
        case Status::Code::Busy:
            return kExitBusy;
        case Status::Code::Usage:
            return kExitUsage;
        case Status::Code::Failed:
            break;
    }
    return kExitFailure;
}

}  // namespace wexpost::host
