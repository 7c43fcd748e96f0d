// The serial number of a reply's MSGID: from the block of serials the host
// reserved for this process ("msgidbase") while it lasts, else the clock's
// seconds since 1970; unique within the process either way, so that two
// replies written within one second are not taken for duplicates.
#pragma once

#include <cstdint>

namespace wexpost {

// The serial of the next reply of this process (Settings::serials).
std::uint32_t nextMessageSerial();

}  // namespace wexpost
