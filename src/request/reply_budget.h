// How many reply messages one request mail may still cause. The last message
// the cap allows is always kept for the reply that ends the mail, so a mail
// never gets more than the cap, that reply included.
#pragma once

#include <cstdint>

namespace wexpost {

class ReplyBudget {
public:
    explicit ReplyBudget(std::uint32_t cap) : cap_(cap) {}

    // Counts `messages` and says true when they fit beside the closing
    // reply; false, counting nothing, when they do not.
    bool take(std::uint64_t messages);
    // Gives back messages taken for something that was not sent.
    void giveBack(std::uint64_t messages);
    // How many messages take() would still count beside the closing reply.
    std::uint64_t room() const;

    std::uint64_t used() const { return used_; }
    std::uint32_t cap() const { return cap_; }

private:
    std::uint32_t cap_;
    std::uint64_t used_ = 0;
};

}  // namespace wexpost
