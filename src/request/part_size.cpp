#include "request/command_loop.h"

namespace wexpost {

CommandState setPartSize(std::string_view) { return CommandState::NextLine; }

}  // namespace wexpost
