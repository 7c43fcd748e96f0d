// The help reply: the help file's text with the tear line.
#pragma once

#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

// Sends the help file's text; no reply when it cannot be read. NextLine.
CommandState replyHelp(const RequestState &request);

}  // namespace wexpost
