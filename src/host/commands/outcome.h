// How a command's outcome reaches the caller of the program: the one place
// that prints a failure and turns it into the exit status.
#pragma once

#include "host/common/status.h"

namespace wexpost::host {

// Prints a failure on standard error, each line of its message as
// "wexpost: LINE" (nothing for a failure reported already, nothing on
// success), and returns the exit status for it (exit_status.h).
int reportOutcome(const Status &status);

}  // namespace wexpost::host
