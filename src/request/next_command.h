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
    int notUnderstood = 0;  // lines taken whose first word is no command
    // Whether the body may begin with the header lines a gateway puts in
    // front of the text ("From: Joe <joe@example.com>"): until the first
    // line that is no header line, none is counted.
    bool headerLines = false;
};

// Takes the next line from the body: the state of its command word, and for a
// line with a word the new argument. A line whose word is no command is
// passed over (NextLine) and counted in `notUnderstood`, unless it is blank,
// begins with a control line's 0x01, or is one of the leading header lines
// of `headerLines`.
CommandState nextCommand(BodyCursor &cursor, std::string &argument);

}  // namespace wexpost
