// One line of a request's body taken apart into a command word and its
// argument.
#pragma once

#include <string>
#include <string_view>

#include "core/steps.h"

namespace wexpost {

// The position in the body where the next line begins; `done` once the last
// line has been taken.
struct BodyCursor {
    std::string_view rest;
    bool done = false;
};

// Takes the next line from the body: the state of its command word, and for a
// line with a word the new argument.
CommandState nextCommand(BodyCursor &cursor, std::string &argument);

}  // namespace wexpost
