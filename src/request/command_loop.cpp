#include "request/command_loop.h"

namespace wexpost {

void runCommandLoop(RequestState &) {}

}  // namespace wexpost
