// The command loop: every line of an admitted request mail is carried out.
#pragma once

#include "core/request_state.h"

namespace wexpost {

// Runs the permission check and then every command line of the request's
// body. Writes the closing line feed to standard output unless the requester
// was refused.
void runCommandLoop(RequestState &request);

}  // namespace wexpost
