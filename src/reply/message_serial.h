// The serial number of a reply's MSGID: the clock's seconds since 1970, made
// unique within the process so that two replies written within one second
// are not taken for duplicates.
#pragma once

#include <cstdint>
#include <ctime>

namespace wexpost {

// Hands out serials: `seconds` itself when it is above every serial handed out
// before, else the last serial plus 1.
class SerialSource {
public:
    std::uint32_t next(std::uint32_t seconds);

private:
    bool used_ = false;
    std::uint32_t last_ = 0;
};

// The serial of the next reply of this process, from the current clock.
std::uint32_t nextMessageSerial();

}  // namespace wexpost
