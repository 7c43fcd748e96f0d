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

// What the gateway's control lines say about where the replies go.
enum class ReplyLines {
    Complete,    // both lines there and well formed: the fields are filled
    NoAddress,   // no REPLYADDR line with a value
    NoReplyTo,   // no REPLYTO line with a name
    BadAddress,  // REPLYADDR is not one plain mail address
    BadReplyTo,  // REPLYTO is not a FidoNet address and a name
};

// True for one plain mail address: local part, "@", domain, both non-empty,
// of printable ASCII without blanks, commas, angle brackets, parentheses,
// quotes, backslashes, colons, semicolons, square brackets or the routing
// characters "%" and "!", at most 255 characters. Such an address names one
// mailbox, and the "rfc=" patterns judge it by that text.
bool isPlainMailAddress(std::string_view text);

// Fills replyAddress, replyToAddress and replyToName from the first REPLYADDR
// and the first REPLYTO line of the control information (null allowed); the
// gateway writes its lines first, so a line added further down never counts.
// The fields are filled only when the result is Complete, else left empty.
// The control information is only read.
ReplyLines parseReplyLines(const char *controlInfo, RequestState &request);

// All of FEATURENETMSG: intake, then the command loop for an accepted request.
void handleNetMessage(NetMessageRecord &record);

}  // namespace wexpost
