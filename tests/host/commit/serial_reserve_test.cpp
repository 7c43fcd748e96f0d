#include "host/commit/serial_reserve.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/serial_number.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::TempDir;

constexpr std::uint32_t kNow = 0x6a000000;

SerialReserve loaded(const TempDir &dir, std::uint32_t now = kNow) {
    return SerialReserve::load(dir.path() / kSerialStateName, now, dir.path(), false);
}

std::uint32_t storedEnd(const TempDir &dir) {
    const auto end = parseSerialState(readFile(dir.path() / kSerialStateName));
    EXPECT_TRUE(end) << readFile(dir.path() / kSerialStateName);
    return end.value_or(0);
}

TEST(SerialState, TextReadsBackAndDamageIsRecognised) {
    EXPECT_EQ(serialStateText(0x2a),
              "# MSGID serials: the first one no run has reserved\n0000002a\n");
    EXPECT_EQ(parseSerialState(serialStateText(0xfedcba98)), 0xfedcba98u);
    EXPECT_EQ(parseSerialState("\n# a comment\n6A000000\n"), 0x6a000000u);
    for (const char *damaged :
         {"", "# only a comment\n", "6a00000\n", "6a0000000\n", "6a00000g\n", "00000000\n",
          " 6a000000\n", "6a000000 \n", "-6a00000\n", "\0\0\0\0\0\0\0\0"})
        EXPECT_FALSE(parseSerialState(damaged)) << damaged;
}

// The restart note's text (empty without one), and whether it is an error.
std::string noteOf(const SerialReserve &reserve) {
    return reserve.restartNote() ? reserve.restartNote()->text : std::string();
}
bool isErrorNote(const SerialReserve &reserve) {
    return reserve.restartNote() && reserve.restartNote()->isError;
}

// A missing or damaged file starts the serials from the clock and says so;
// a stored serial ahead of the clock is where they start.
TEST(SerialReserve, StartsBehindTheStoredSerialOrFromTheClock) {
    {
        TempDir dir;
        const SerialReserve reserve = loaded(dir);
        EXPECT_EQ(reserve.nextUnused(), kNow);
        EXPECT_NE(noteOf(reserve).find(kSerialStateName + std::string(" not found")),
                  std::string::npos)
            << noteOf(reserve);
        EXPECT_FALSE(isErrorNote(reserve));
    }
    for (const char *damaged : {"", "garbage\n", "00000000\n", "6a0000\n"}) {
        TempDir dir;
        dir.write(kSerialStateName, damaged);
        const SerialReserve reserve = loaded(dir);
        EXPECT_EQ(reserve.nextUnused(), kNow) << damaged;
        EXPECT_NE(noteOf(reserve).find("is damaged: MSGID serials start at 6a000000"),
                  std::string::npos)
            << noteOf(reserve);
        EXPECT_TRUE(isErrorNote(reserve));
    }
    const struct {
        std::uint32_t stored, now, next;
    } cases[] = {
        {kNow + 5000, kNow, kNow + 5000},  // runs before wrote many replies
        {kNow - 5000, kNow, kNow},         // the clock went on since
        {0xffffff00u, 0xfffff000u, 0xffffff00u},
        {0xffffff00u, 5, 5},  // the clock is past the wrap
        {7, 0, 7},            // a clock of 0 counts as 1
    };
    for (const auto &c : cases) {
        TempDir dir;
        dir.write(kSerialStateName, serialStateText(c.stored));
        const SerialReserve reserve = loaded(dir, c.now);
        EXPECT_EQ(reserve.nextUnused(), c.next) << std::hex << c.stored << " " << c.now;
        EXPECT_TRUE(noteOf(reserve).empty()) << noteOf(reserve);
    }
}

// The reservation is in the file before any serial of it is handed out: a
// run that dies then (before using one, or after using some) leaves the
// next run to start behind the whole block, however its clock stands.
TEST(SerialReserve, ACrashAfterReservingNeverReusesASerial) {
    TempDir dir;
    std::set<std::uint32_t> handedOut;
    std::uint32_t clock = kNow;
    for (int run = 0; run < 3; ++run) {
        SerialReserve reserve = loaded(dir, clock);
        const auto block = reserve.reserve(201);
        ASSERT_TRUE(block) << block.error();
        ASSERT_TRUE(*block);
        EXPECT_GE((*block)->count, 201u);
        EXPECT_EQ(storedEnd(dir), serialAdvance((*block)->first, (*block)->count));
        // Run 0 dies before using a serial, run 1 after using half the
        // block, run 2 after using all of it.
        const std::uint32_t used = (*block)->count / 2 * static_cast<std::uint32_t>(run);
        std::uint32_t serial = (*block)->first;
        for (std::uint32_t i = 0; i < std::max(used, 1u); ++i, serial = serialAfter(serial))
            EXPECT_TRUE(handedOut.insert(serial).second) << "serial " << serial << " repeated";
        if (used > 0) {
            ASSERT_TRUE(reserve.used(serialAdvance((*block)->first, used - 1)).ok());
        }
        // The clock stands still (or went back): the file alone carries the runs.
        clock -= 10;
    }
}

// More is reserved only when the block left is shorter than a request may
// need; the new block starts at the first serial not used.
TEST(SerialReserve, ReservesMoreWhenTheBlockRunsShort) {
    TempDir dir;
    SerialReserve reserve = loaded(dir);
    const auto first = reserve.reserve(201);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->first, kNow);
    EXPECT_EQ((*first)->count, kSerialBlock);
    ASSERT_TRUE(reserve.used(kNow + 500).ok());
    const auto enough = reserve.reserve(201);
    ASSERT_TRUE(enough);
    EXPECT_FALSE(*enough);  // 523 left
    EXPECT_EQ(storedEnd(dir), kNow + kSerialBlock);
    ASSERT_TRUE(reserve.used(kNow + 900).ok());
    const auto more = reserve.reserve(201);  // 123 left
    ASSERT_TRUE(more && *more);
    EXPECT_EQ((*more)->first, kNow + 901);
    EXPECT_EQ((*more)->count, kSerialBlock);
    EXPECT_EQ(storedEnd(dir), kNow + 901 + kSerialBlock);
    // A request that may need more than a block gets twice its need, so the
    // requests after it do not each reserve (and flush) anew.
    ASSERT_TRUE(reserve.used(kNow + 1900).ok());
    const auto large = reserve.reserve(5000);
    ASSERT_TRUE(large && *large);
    EXPECT_EQ((*large)->first, kNow + 1901);
    EXPECT_EQ((*large)->count, 10000u);
    ASSERT_TRUE(reserve.used(kNow + 1901 + 4999).ok());
    const auto next = reserve.reserve(5000);
    ASSERT_TRUE(next);
    EXPECT_FALSE(*next);  // 5000 left
    EXPECT_EQ(storedEnd(dir), kNow + 1901 + 10000);
    // A serial behind what is known used changes nothing.
    ASSERT_TRUE(reserve.used(kNow).ok());
    EXPECT_EQ(reserve.nextUnused(), kNow + 1901 + 5000);
}

// A plug-in that ran past its block: what it used is reserved at once, so
// the next run starts behind it.
TEST(SerialReserve, ASerialBeyondTheReservationIsReservedAtOnce) {
    TempDir dir;
    {
        SerialReserve reserve = loaded(dir);
        ASSERT_TRUE(reserve.reserve(10));
        ASSERT_TRUE(reserve.used(kNow + 3000).ok());
        EXPECT_TRUE(serialFollows(storedEnd(dir), kNow + 3000));
    }
    EXPECT_TRUE(serialFollows(loaded(dir).nextUnused(), kNow + 3000));
}

TEST(SerialReserve, TheBlockWrapsPastZero) {
    TempDir dir;
    dir.write(kSerialStateName, serialStateText(0xffffff00u));
    SerialReserve reserve = loaded(dir, 0xfffff000u);
    const auto block = reserve.reserve(300);
    ASSERT_TRUE(block && *block);
    EXPECT_EQ((*block)->first, 0xffffff00u);
    EXPECT_EQ((*block)->count, kSerialBlock);
    EXPECT_EQ(storedEnd(dir), 0x301u);  // 256 before the wrap, 768 after it, 0 skipped
    EXPECT_EQ(loaded(dir, 0xfffff000u).nextUnused(), 0x301u);
}

// A FIFO in its place is not waited on: from the clock, said as an error;
// the reservation replaces it by the file.
TEST(SerialReserve, AFifoIsNotReadAndIsReplaced) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / kSerialStateName).c_str(), 0600), 0);
    SerialReserve reserve = loaded(dir);
    EXPECT_EQ(reserve.nextUnused(), kNow);
    EXPECT_TRUE(isErrorNote(reserve));
    EXPECT_NE(noteOf(reserve).find("cannot read"), std::string::npos) << noteOf(reserve);
    ASSERT_TRUE(reserve.reserve(10));
    EXPECT_EQ(storedEnd(dir), kNow + kSerialBlock);
}

// A lost file restarts the serials where the restart says (behind the
// replies in the area), never behind the clock; a whole file never asks it.
TEST(SerialReserve, ALostFileRestartsWhereTheRestartSaysNeverBehindTheClock) {
    const struct {
        const char *name;
        const char *content;  // nullptr: no file
        std::uint32_t restart, next;
        bool asked;
    } cases[] = {
        {"missing", nullptr, kNow + 40, kNow + 40, true},
        {"damaged", "6a00\n", kNow + 40, kNow + 40, true},
        {"restart behind the clock", nullptr, kNow - 40, kNow, true},
        {"restart half the range ahead", nullptr, kNow + 0x80000000u, kNow, true},
        {"whole file", "6a000100\n", kNow + 0x1000, kNow + 0x100, false},
    };
    for (const auto &c : cases) {
        TempDir dir;
        if (c.content != nullptr) dir.write(kSerialStateName, c.content);
        std::uint32_t askedWith = 0;
        const SerialReserve reserve = SerialReserve::load(
            dir.path() / kSerialStateName, kNow, dir.path(), false, [&](std::uint32_t clock) {
                askedWith = clock;
                return c.restart;
            });
        EXPECT_EQ(reserve.nextUnused(), c.next) << c.name;
        EXPECT_EQ(askedWith, c.asked ? kNow : 0u) << c.name;
        if (c.asked) {
            EXPECT_NE(noteOf(reserve).find("MSGID serials start at " + formatSerial(c.next)),
                      std::string::npos)
                << c.name << ": " << noteOf(reserve);
        }
    }
}

TEST(SerialReserve, AFileThatCannotBeWrittenFailsTheReservation) {
    TempDir dir;
    SerialReserve reserve =
        SerialReserve::load(dir.path() / "missing" / kSerialStateName, kNow, dir.path(), false);
    const auto block = reserve.reserve(10);
    ASSERT_FALSE(block);
    EXPECT_NE(block.error().find("cannot write"), std::string::npos) << block.error();
}

}  // namespace
}  // namespace wexpost::host
