#include "reply/fixed_replies.h"

namespace wexpost {

CommandState replyStatus(const RequestState &, const Permissions &) {
    return CommandState::NextLine;
}
std::string_view levelName(std::int32_t) { return "None"; }

}  // namespace wexpost
