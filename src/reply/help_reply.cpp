#include "reply/fixed_replies.h"

namespace wexpost {

CommandState replyHelp(const RequestState &) { return CommandState::NextLine; }

}  // namespace wexpost
