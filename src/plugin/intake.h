// Intake of one net-mail message: is it for the robot, what becomes of it,
// who sent it, and where the replies go.
#pragma once

#include <string_view>

#include "core/request_state.h"

namespace wexpost {

// True when the recipient name is "wexpost" or "wex-post", in any case.
bool isRobotName(std::string_view name);

// Writes the disposition for mail to the robot (6 debug, 7 KillOrig, else 14
// with the received bit set in the request's header).
void writeDisposition(NetMessageRecord &record);

// Fills replyAddress, replyToAddress and replyToName from the REPLYADDR and
// REPLYTO lines of the control information (null allowed); a later line of
// the same kind replaces an earlier one. The control information is only read.
void parseReplyLines(const char *controlInfo, RequestState &request);

// All of FEATURENETMSG: intake, then the command loop for an accepted request.
void handleNetMessage(NetMessageRecord &record);

}  // namespace wexpost
