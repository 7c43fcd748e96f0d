#include "reply/message_serial.h"

namespace wexpost {

std::uint32_t SerialSource::next(std::uint32_t seconds) {
    last_ = (used_ && seconds <= last_) ? last_ + 1 : seconds;
    used_ = true;
    return last_;
}

std::uint32_t nextMessageSerial() {
    static SerialSource source;
    // The MSGID carries 8 hexadecimal digits: the clock's low 32 bits.
    return source.next(static_cast<std::uint32_t>(std::time(nullptr)));
}

}  // namespace wexpost
