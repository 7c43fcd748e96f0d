// The plug-in's configuration lines: keyword and value into Settings.
#pragma once

#include <cstdint>

#include "wexpost/host_abi.h"

namespace wexpost {

// Handles one line's word array ([1] keyword, [2] value; null entries
// allowed). 0 for a known keyword, 1 (and a log line) for an unknown or
// missing one. A missing value leaves the field unchanged.
std::uint16_t applyConfigurationLine(char *const *words);

}  // namespace wexpost
