// Intake of one net-mail message: is it for the robot, what becomes of it,
// who sent it, and where the replies go.
#pragma once

#include <string_view>

#include "core/request_state.h"
#include "plugin/gateway_lines.h"

namespace wexpost {

// True when the recipient name is "wexpost" or "wex-post", in any case.
bool isRobotName(std::string_view name);

// Writes the disposition for mail to the robot (6 debug, 7 KillOrig, else 14
// with the received bit set in the request's header).
void writeDisposition(NetMessageRecord &record);

// All of FEATURENETMSG: intake, then the command loop for an accepted request.
void handleNetMessage(NetMessageRecord &record);

}  // namespace wexpost
