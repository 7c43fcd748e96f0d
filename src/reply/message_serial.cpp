#include "reply/message_serial.h"

#include <ctime>

#include "core/settings.h"

namespace wexpost {

std::uint32_t nextMessageSerial() {
    // The MSGID carries 8 hexadecimal digits: the clock's low 32 bits.
    return settings().serials.next(static_cast<std::uint32_t>(std::time(nullptr)));
}

}  // namespace wexpost
