// What intake learns about one request mail; read by the command loop and by
// every reply.
#pragma once

#include <string>

#include "wexpost/host_abi.h"

namespace wexpost {

enum class RequesterKind { Direct, Gateway };

struct RequestState {
    NetMessageRecord *message = nullptr;  // host-owned; valid for one FEATURENETMSG call
    RequesterKind requesterKind = RequesterKind::Direct;
    std::string replyAddress;     // REPLYADDR value, at most 255 characters
    NetAddress replyToAddress{};  // address of the REPLYTO line
    std::string replyToName;      // name of the REPLYTO line, at most 255 characters
};

}  // namespace wexpost
