// Every message the robot writes goes through WriteReply.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>

#include "core/request_state.h"

namespace wexpost {

// Writes one reply into the request's area, addressed back to the requester
// (directly, or through the gateway with a "TO:" line in front of the body).
// The subject and recipient are cut to their fields, and hold what they
// repeat of the request as echoedText() gives it. When the host cannot
// open a message, prints "WexPost : Couldn't create message.\n"; when a
// write fails, nothing more of the reply is written. True when the host took
// the whole reply. `extraControl` (lines each introduced by 0x01) follows the
// reply's own control information.
bool WriteReply(const RequestState &request, std::string_view subject, std::string_view body,
                std::uint32_t extraAttributes, std::string_view extraControl = {});

// The one place where running out of memory while a reply is composed is
// handled: runs `compose` (which builds a reply and hands it to WriteReply).
// When memory runs out on the way, the reply is dropped, nothing more of it
// is written, and the result is false.
template <typename Compose>
bool dropReplyOnOutOfMemory(Compose &&compose) {
    try {
        compose();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace wexpost
