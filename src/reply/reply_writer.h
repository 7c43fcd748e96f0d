// Every message the robot writes goes through WriteReply.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/request_state.h"

namespace wexpost {

// Writes one reply into the request's area, addressed back to the requester
// (directly, or through the gateway with a "TO:" line in front of the body).
// The subject and recipient are cut to their fields. When the host cannot
// open a message, prints "WexPost : Couldn't create message.\n" and returns.
void WriteReply(const RequestState &request, std::string_view subject, std::string_view body,
                std::uint32_t extraAttributes);

// The current local date and time, packed.
DateStamp CurrentDateStamp();

}  // namespace wexpost
