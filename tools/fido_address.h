// FidoNet addresses as the host program reads and writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wexpost/host_abi.h"

namespace wexpost::tool {

// "zone:net/node" with an optional ".point"; every number decimal, 0 to
// 65535, nothing else around. nullopt for anything else.
std::optional<NetAddress> parseAddress(std::string_view text);

// "z:n/f.p", the point always printed.
std::string formatAddress(const NetAddress &address);

// "z:n/f": the form of the INTL control line.
std::string formatNode(const NetAddress &address);

bool sameAddress(const NetAddress &a, const NetAddress &b);

// A decimal number of 0 to 65535 that is the whole text; nullopt otherwise.
std::optional<std::uint16_t> parseWord(std::string_view text);

}  // namespace wexpost::tool
