// The command loop: every line of an admitted request mail is carried out.
#pragma once

#include <string>
#include <string_view>

#include "host/request_state.h"
#include "request/steps.h"

namespace wexpost {

// Runs the permission check and then every command line of the request's
// body. Writes the closing line feed to standard output unless the requester
// was refused.
void runCommandLoop(RequestState &request);

// The position in the body where the next line begins; empty optional-like
// state is `done`.
struct BodyCursor {
    std::string_view rest;
    bool done = false;
};

// Takes the next line from the body: the state of its command word, and for a
// line with a word the new argument.
CommandState nextCommand(BodyCursor &cursor, std::string &argument);

// The size command: sets the part size of Settings from the argument.
CommandState setPartSize(std::string_view argument);

}  // namespace wexpost
