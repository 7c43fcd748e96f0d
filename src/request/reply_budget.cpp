#include "request/reply_budget.h"

#include <algorithm>

namespace wexpost {

bool ReplyBudget::take(std::uint64_t messages) {
    if (messages > room()) return false;
    used_ += messages;
    return true;
}

std::uint64_t ReplyBudget::room() const {
    // used_ stays below the cap, and one message is left over for the closing reply.
    return cap_ > used_ + 1 ? cap_ - used_ - 1 : 0;
}

void ReplyBudget::giveBack(std::uint64_t messages) { used_ -= std::min(messages, used_); }

}  // namespace wexpost
