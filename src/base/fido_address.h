// FidoNet addresses: "zone:net/node.point".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wexpost/host_abi.h"

namespace wexpost {

// Strict: "zone:net/node" with an optional ".point", every number decimal,
// 0 to 65535, nothing else around. nullopt for anything else.
std::optional<NetAddress> parseAddress(std::string_view text);

// Lenient, as the robot reads the addresses of its configuration and of the
// gateway's control lines: the zone at the start, the net behind the first
// ':', the node behind the first '/', the point behind the first '.', each in
// the manner of atol; a missing separator gives 0. Each number keeps its low
// 16 bits. Never fails.
NetAddress parseAddressLeniently(std::string_view text);

// "z:n/f.p", the point always printed.
std::string formatAddress(const NetAddress &address);

// "z:n/f": the form of the INTL control line.
std::string formatNode(const NetAddress &address);

bool sameAddress(const NetAddress &a, const NetAddress &b);

}  // namespace wexpost
