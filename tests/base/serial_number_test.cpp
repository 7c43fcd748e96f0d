// MSGID serials: their wrapping order and the source that hands them out.
#include "base/serial_number.h"

#include <gtest/gtest.h>

namespace wexpost {
namespace {

TEST(SerialNumber, WrapsPastZeroWhichIsNeverUsed) {
    EXPECT_EQ(serialAfter(1), 2u);
    EXPECT_EQ(serialAfter(0xFFFFFFFEu), 0xFFFFFFFFu);
    EXPECT_EQ(serialAfter(0xFFFFFFFFu), 1u);
    EXPECT_TRUE(serialFollows(2, 1));
    EXPECT_TRUE(serialFollows(1, 0xFFFFFFF0u));  // across the wrap
    EXPECT_FALSE(serialFollows(0xFFFFFFF0u, 1));
    EXPECT_FALSE(serialFollows(7, 7));
    EXPECT_EQ(serialAdvance(10, 5), 15u);
    EXPECT_EQ(serialAdvance(0xFFFFFFFEu, 1), 0xFFFFFFFFu);
    EXPECT_EQ(serialAdvance(0xFFFFFFFEu, 2), 1u);
    EXPECT_EQ(serialAdvance(0xFFFFFFFEu, 3), 2u);
    EXPECT_EQ(serialsFrom(10, 15), 5u);
    EXPECT_EQ(serialsFrom(0xFFFFFFFEu, 2), 3u);  // fffffffe, ffffffff, 1
    EXPECT_EQ(serialsFrom(9, 9), 0u);
}

TEST(SerialSource, FollowsTheClockButNeverRepeatsOrGoesBack) {
    SerialSource source;
    EXPECT_EQ(source.next(100), 100u);
    EXPECT_EQ(source.next(100), 101u);  // same second
    EXPECT_EQ(source.next(101), 102u);  // the clock caught up with the last serial
    EXPECT_EQ(source.next(50), 103u);   // the clock went back
    EXPECT_EQ(source.next(200), 200u);
    SerialSource fresh;
    EXPECT_EQ(fresh.next(0), 1u);  // 0 is no serial
    SerialSource wrapping;
    EXPECT_EQ(wrapping.next(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(wrapping.next(0xFFFFFFFFu), 1u);
}

// The host's block is used in order, also where the clock is ahead of it,
// and then the source goes on behind it.
TEST(SerialSource, UsesTheBlockFirstThenGoesOnBehindIt) {
    SerialSource source;
    source.takeBlock(0xFFFFFFFEu, 3);
    EXPECT_EQ(source.blockLeft(), 3u);
    EXPECT_EQ(source.next(0x70000000u), 0xFFFFFFFEu);
    EXPECT_EQ(source.next(0x70000000u), 0xFFFFFFFFu);
    EXPECT_EQ(source.next(0x70000000u), 1u);
    EXPECT_EQ(source.blockLeft(), 0u);
    EXPECT_EQ(source.next(0), 2u);  // the clock behind: after the last

    SerialSource fromZero;
    fromZero.takeBlock(0, 2);  // 0 is no serial: the block is 1 alone
    EXPECT_EQ(fromZero.next(9), 1u);
    EXPECT_EQ(fromZero.next(9), 9u);
}

// A block that reaches back to serials handed out already is used only past
// them: a source never repeats one, whatever it is told.
TEST(SerialSource, ABlockNeverTakesItBack) {
    const struct {
        std::uint32_t first, count;
        std::uint32_t expectedNext, expectedLeft;
    } cases[] = {
        {500, 10, 500, 10},  // ahead of the last (300): as given
        {301, 10, 301, 10},
        {300, 10, 301, 9},  // begins at the last
        {295, 10, 301, 4},
        {200, 10, 0, 0},  // wholly behind: spent; the next one is the last's successor
        {0, 10, 0, 0},    // 0 is no serial: from 1, so behind as well
    };
    for (const auto &c : cases) {
        SerialSource source;
        source.next(300);
        source.takeBlock(c.first, c.count);
        EXPECT_EQ(source.blockLeft(), c.expectedLeft) << c.first;
        const std::uint32_t next = source.next(1);
        EXPECT_EQ(next, c.expectedNext == 0 ? 301u : c.expectedNext) << c.first;
    }
}

}  // namespace
}  // namespace wexpost
