// `wexpost list` and `wexpost show`: the area's messages for a person.
#pragma once

#include <cstdint>

#include "host/config/host_config.h"

namespace wexpost::host {

// The area's messages, one per line.
Status listCommand(const HostConfig &config);

// One message in full; with bodyOnly its body alone, line feeds for CRs.
Status showCommand(const HostConfig &config, std::uint32_t number, bool bodyOnly);

}  // namespace wexpost::host
