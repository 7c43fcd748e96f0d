// The packed date and time of a message header.
#pragma once

#include <ctime>

#include "wexpost/host_abi.h"

namespace wexpost {

// Packs a broken-down local time: date = day + month * 32 + (year - 1980) * 512,
// time = seconds / 2 + minutes * 32 + hours * 2048. Years outside 1980 to 2107,
// which the 7 bits cannot hold, are held at those bounds.
DateStamp packDateStamp(const std::tm &local);

}  // namespace wexpost
