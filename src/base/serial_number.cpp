#include "base/serial_number.h"

namespace wexpost {

void SerialSource::takeBlock(std::uint32_t first, std::uint32_t count) {
    if (first == 0) {  // 0 is no serial: the block starts at 1, one shorter
        first = 1;
        count = count > 0 ? count - 1 : 0;
    }
    blockNext_ = first;
    blockLeft_ = count;
    if (last_ == 0 || serialFollows(first, last_)) return;
    // Serials up to the last one handed out are gone. Counting the skip by
    // plain difference may count the 0 that is never used: the block then
    // ends one early, never late.
    const std::uint32_t skipped = (last_ - first) + 1u;
    blockLeft_ = skipped >= count ? 0 : count - skipped;
    blockNext_ = serialAfter(last_);
}

std::uint32_t SerialSource::next(std::uint32_t seconds) {
    std::uint32_t serial;
    if (blockLeft_ > 0) {
        serial = blockNext_;
        blockNext_ = serialAfter(serial);
        --blockLeft_;
    } else {
        serial = seconds == 0 ? 1u : seconds;
        if (last_ != 0 && !serialFollows(serial, last_)) serial = serialAfter(last_);
    }
    last_ = serial;
    return serial;
}

}  // namespace wexpost
