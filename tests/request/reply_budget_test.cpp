// The cap on the reply messages of one mail, the closing reply included.
#include "request/reply_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace wexpost {
namespace {

// Each case starts a fresh budget and makes its asks in order, each granted whole or refused
// whole. With a cap of 5, asks of 3, 2 and 1 end at 4: 3 + 2 would reach the cap, so the 2 is
// refused, and 3 + 1 still fits.
TEST(ReplyBudget, KeepsTheLastMessageForTheClosingReply) {
    const struct {
        const char *name;
        std::uint32_t cap;
        std::vector<std::uint64_t> asks;
        std::vector<bool> granted;
        std::uint64_t used;
    } cases[] = {
        {"ones up to the cap", 4, {1, 1, 1, 1}, {true, true, true, false}, 3},
        {"all but one at once", 5, {4}, {true}, 4},
        {"one too many at once", 5, {5}, {false}, 0},
        {"a refusal counts nothing", 5, {3, 2, 1}, {true, false, true}, 4},
        {"nothing always fits", 2, {1, 0, 1}, {true, true, false}, 1},
        {"huge asks", 200, {1ull << 40, 199}, {false, true}, 199},
        {"a cap below two leaves only the closing reply", 1, {1, 0}, {false, true}, 0},
        {"a cap of zero", 0, {1}, {false}, 0},
    };
    for (const auto &c : cases) {
        ReplyBudget budget(c.cap);
        for (std::size_t i = 0; i < c.asks.size(); ++i)
            EXPECT_EQ(budget.take(c.asks[i]), c.granted[i]) << c.name << ", ask " << i;
        EXPECT_EQ(budget.used(), c.used) << c.name;
        // Only the cap of zero needs the max: nothing used is 0, which is not below 0 but is below
        // 1.
        EXPECT_LT(budget.used(), std::max<std::uint64_t>(c.cap, 1)) << c.name;
    }
}

TEST(ReplyBudget, GivesBackWhatWasNotSent) {
    ReplyBudget budget(10);
    ASSERT_TRUE(budget.take(9));
    EXPECT_FALSE(budget.take(1));
    // 9 was the most a cap of 10 grants; 9 - 4 leaves 5, so another 4 fits.
    budget.giveBack(4);
    EXPECT_EQ(budget.used(), 5u);
    EXPECT_TRUE(budget.take(4));
    budget.giveBack(100);  // never below nothing
    EXPECT_EQ(budget.used(), 0u);
}

}  // namespace
}  // namespace wexpost
