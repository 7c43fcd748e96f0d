// The Internet gateway's control lines, REPLYADDR and REPLYTO, as gateways
// really write them: the keyword in any case, an optional ":", blanks, the
// value. Both the bare form of the old gateway convention and the colon and
// 5D address that current gateways write are read:
//
//   ^AREPLYADDR joe@example.com          ^AREPLYTO 2:240/99 UUCP
//   ^AREPLYADDR: joe@example.com         ^AREPLYTO: 2:240/99@fidonet UUCP
//
// The forms accepted are listed, with their writers, in docs/host-program.md.
#pragma once

#include <optional>
#include <string_view>

#include "core/request_state.h"

namespace wexpost {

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

// The value of a control line `line` (without its ^A) when it is the line of
// `keyword`: the keyword in any case, then ":" or a blank or nothing, then
// the value with its surrounding blanks (spaces and tabs) taken off. nullopt
// when the line is another one ("REPLYTOX ..." is not a REPLYTO line).
std::optional<std::string_view> controlValue(std::string_view line, std::string_view keyword);

// Fills replyAddress, replyToAddress and replyToName from the first REPLYADDR
// and the first REPLYTO line of the control information (null allowed); the
// gateway writes its lines first, so a line added further down never counts.
// REPLYTO holds the gateway's address, "zone:net/node", ".point" optional,
// "@domain" optional, then blanks, then the name (several words allowed).
// The fields are filled only when the result is Complete, else left empty.
// The control information is only read.
ReplyLines parseReplyLines(const char *controlInfo, RequestState &request);

}  // namespace wexpost
