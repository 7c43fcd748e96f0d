// The text of a netmail: control lines (each begins with the byte 0x01) and
// body lines, every line ended by a carriage return alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/area/msg_format.h"
#include "wexpost/host_abi.h"

namespace wexpost::host {

struct MessageText {
    std::vector<std::string> control;  // wherever they stood; without 0x01 and CR
    std::string body;                  // the other lines, in order, with their CRs
};

// Splits a stored text: every line that begins with 0x01 (also behind a line
// feed left over from a CR LF pair) is control information, the rest is body.
MessageText splitText(std::string_view text);

// Control information as the plug-in takes it: each line introduced by 0x01,
// nothing between them. Empty when there are no lines.
std::string joinControl(const std::vector<std::string> &lines);

// The lines of control information in that form; empty lines are dropped.
std::vector<std::string> splitControl(std::string_view information);

// The serial of the MSGID line among these control lines ("MSGID: <address>
// <serial>", the serial 1 to 8 hexadecimal digits); nullopt when there is no
// such line.
std::optional<std::uint32_t> msgidSerial(const std::vector<std::string> &control);

struct Addressing {
    NetAddress origin{};
    NetAddress destination{};
};

// The addresses of a stored message: zones from the INTL line and points from
// FMPT and TOPT where these stand (and are well formed), else from the header;
// net and node from the header.
Addressing messageAddresses(const StoredMessage &message, const std::vector<std::string> &control);

// The text to store for a message with these addresses: INTL, then FMPT and
// TOPT for points other than 0, then the given control lines (any addressing
// lines among them are replaced by these), then the body as given, its last
// line ended by a CR (added only where the body lacks it).
std::string composeText(const Addressing &addressing, const std::vector<std::string> &control,
                        std::string_view body);

// The parts of composeText(), for a writer that keeps the body where it is:
// the control lines that come before the body, and what comes behind it (a
// CR where its last line lacks one, else nothing).
std::string composeControl(const Addressing &addressing, const std::vector<std::string> &control);
std::string_view bodyEnding(std::string_view body);

// The header's address fields set from the addressing.
void setHeaderAddresses(StoredMessage &message, const Addressing &addressing);

}  // namespace wexpost::host
