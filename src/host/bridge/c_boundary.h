// The functions the plug-in calls through the C ABI (the area operations, the
// log function) must never let an exception out: unwinding through the
// plug-in's frames is undefined, and the plug-in could not handle it anyway.
#pragma once

namespace wexpost::host {

// Runs body; true when it returned, false when it threw. Whatever it threw is
// swallowed: the caller reports the failure in its own way.
template <class Body>
bool ranWithoutThrowing(Body &&body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace wexpost::host
