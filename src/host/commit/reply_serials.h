// The MSGID serials that the robot's own replies in the area carry: where
// the serials restart when their state file (serial_reserve.h) is missing or
// damaged, so that a serial issued before the loss is not issued again.
//
// A reply of the robot is a message from WEXPOST_REPLY_SENDER with the local
// bit set (tossed mail never has it) and an origin net and node of one of
// this system's addresses; its serial stands in the line "^AMSGID: <address>
// <8 hex>" among the control lines at the top of its text. Only a message
// whose header says it is such a reply is read beyond the header, and then
// only its first kControlWindow bytes of text: the scan reads a bounded
// amount per message, and runs only when the state file is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "host/area/netmail_area.h"
#include "wexpost/host_abi.h"

namespace wexpost::host {

// The bytes of text read behind a reply's header for its control lines.
inline constexpr std::size_t kControlWindow = 1024;

// The MSGID serial of a stored message whose first bytes (header and up to
// kControlWindow bytes of text) are `start`, if it is one of the robot's
// replies: read from the control lines before the first text line, each ended
// by a CR within `start`. nullopt for another message, a reply without such a
// line, or a serial of 0.
std::optional<std::uint32_t> replySerial(std::string_view start,
                                         const std::vector<NetAddress> &addresses);

// Where serials restart: the serial after the last one, in the wrapping order
// of serials, that the robot's replies among the messages `numbers` of the
// area carry, counting only serials whose next one lies ahead of `clock`
// (within the half of the range ahead of it); `clock` (1 for 0) when none
// does. A message that cannot be read is passed by.
std::uint32_t serialAfterReplies(const NetmailArea &area, std::span<const std::uint32_t> numbers,
                                 const std::vector<NetAddress> &addresses, std::uint32_t clock);

}  // namespace wexpost::host
