// The date and time that a reply is written with.
#pragma once

#include "wexpost/host_abi.h"

namespace wexpost {

// The current local date and time, packed; a year outside 1980 to 2107 is
// held at those bounds.
DateStamp CurrentDateStamp();

}  // namespace wexpost
