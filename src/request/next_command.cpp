#include "request/command_loop.h"

namespace wexpost {

CommandState nextCommand(BodyCursor &cursor, std::string &) {
    cursor.done = true;
    return CommandState::Finished;
}

}  // namespace wexpost
