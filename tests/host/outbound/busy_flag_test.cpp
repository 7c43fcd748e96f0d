// A node's busy flag of ours: made whole or not at all, never taken from
// the mailer, and what a killed run leaves removed by the next.
#include "host/outbound/busy_flag.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "host/common/fault_hook.h"
#include "host/common/owned_file.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::TempDir;

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::filesystem::path &directory) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A run of ours that is gone: a pid no process has now.
BusyOwner deadRun() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    EXPECT_EQ(::waitpid(child, nullptr, 0), child);
    BusyOwner owner = thisProcess();
    owner.pid = child;
    return owner;
}

TEST(BusyFlag, IsHeldWholeAndRemovedAfter) {
    const TempDir dir;
    const std::filesystem::path flag = dir.path() / "00f00005.bsy";
    {
        const auto held = BusyFlag::acquire(flag);
        ASSERT_TRUE(held) << held.error();
        EXPECT_EQ(readFile(flag), formatBusyOwner(thisProcess()));
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"00f00005.bsy"})
            << "no temporary file left";
        const auto again = BusyFlag::acquire(flag);
        EXPECT_TRUE(again.status().busy()) << "a live run's flag is never taken";
    }
    EXPECT_FALSE(std::filesystem::exists(flag));
}

// The mailer's flag, or any that is not ours exactly (an empty one too), is
// waited for and never touched; one of a dead run of ours is taken over.
TEST(BusyFlag, OnlyAFlagOfADeadRunOfOursIsTakenOver) {
    const struct {
        const char *name;
        std::string content;
        bool taken;
    } cases[] = {
        {"the mailer's", "binkd 1234\n", false},
        {"an empty one", "", false},
        {"ours, of a live run", formatBusyOwner(thisProcess()), false},
        {"ours, of a run that is gone", formatBusyOwner(deadRun()), true},
    };
    for (const auto &c : cases) {
        const TempDir dir;
        const auto flag = dir.write("00f00005.bsy", c.content);
        const auto held = BusyFlag::acquire(flag);
        EXPECT_EQ(bool(held), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(readFile(flag), formatBusyOwner(thisProcess())) << c.name;
        } else {
            EXPECT_TRUE(held.status().busy()) << c.name;
            EXPECT_NE(held.error().find(flag.string()), std::string::npos) << held.error();
            EXPECT_EQ(readFile(flag), c.content) << c.name << ": untouched";
        }
    }
}

// A run killed while it makes a flag leaves either no flag (killed before
// the link: only its temporary file) or a whole one (after): never an empty
// flag that would pass for the mailer's. The next run's sweep removes both.
TEST(BusyFlag, AKillWhileMakingItLeavesNoFlagWithoutItsOwner) {
    for (const int killedAt : {1, 2}) {
        const TempDir dir;
        const std::filesystem::path outbound = dir.path() / "outbound";
        std::filesystem::create_directory(outbound);
        const std::filesystem::path flag = outbound / "00f00005.bsy";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("WEXPOST_FAULT_AFTER", std::to_string(killedAt).c_str(), 1);
            armFaultHooks();
            const auto held = BusyFlag::acquire(flag);
            ::_exit(held ? 0 : 1);  // not reached: the hook kills first
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << killedAt;

        const std::vector<std::string> left = namesIn(outbound);
        const std::string temporary = ".wexpost-bsy." + std::to_string(child) + ".";
        ASSERT_FALSE(left.empty()) << killedAt;
        EXPECT_TRUE(left.front().starts_with(temporary)) << left.front();
        if (killedAt == 1) {
            EXPECT_EQ(left.size(), 1u) << "no flag before the link";
        } else {
            ASSERT_TRUE(std::filesystem::exists(flag));
            EXPECT_TRUE(parseBusyOwner(readFile(flag))) << "a flag always names its run";
        }
        const std::vector<std::string> removed = removeStaleBusyFlags(outbound);
        EXPECT_EQ(removed.size(), killedAt == 1 ? 0u : 1u) << killedAt;
        EXPECT_TRUE(namesIn(outbound).empty()) << killedAt << ": " << namesIn(outbound).front();
    }
}

// The sweep at the start of every run: our flags of dead runs go wherever
// the mailer looks (the outbound, its zones, their points); nothing else is
// touched.
TEST(BusyFlag, TheSweepRemovesOnlyFlagsOfOursWhoseRunIsGone) {
    const TempDir dir;
    const std::string dead = formatBusyOwner(deadRun());
    BusyOwner elsewhere = deadRun();
    elsewhere.host += ".elsewhere";
    const std::string gone[] = {
        "outbound/00f00005.bsy",
        "outbound/00f001f4.pnt/00000003.bsy",
        "outbound.001/006400c8.bsy",
        "outbound.001/006400c8.pnt/00001234.bsy",
    };
    for (const std::string &name : gone) dir.write(name, dead);
    const std::pair<std::string, std::string> stay[] = {
        {"outbound/00f00006.bsy", "binkd\n"},
        {"outbound/00f00007.bsy", ""},
        {"outbound/00f00008.bsy", formatBusyOwner(thisProcess())},
        {"outbound/00f00009.bsy", formatBusyOwner(elsewhere)},
        {"outbound/00f0000a.hlo", dead},           // not a flag
        {"outbound/notes.bsy", dead},              // not a node's
        {"outbound.old/00f00005.bsy", dead},       // not the outbound
        {"inbound/00f00005.bsy", dead},            // not the outbound
        {"outbound/.wexpost-bsy.1.x.AbCdEf", ""},  // not a name we make
        {"outbound/.wexpost-bsy." + std::to_string(::getpid()) + "." +
             std::to_string(thisProcess().startTime) + ".AbCdEf",
         ""},  // a live run's, about to be linked
    };
    for (const auto &[name, content] : stay) dir.write(name, content);
    const BusyOwner deadOwner = *parseBusyOwner(dead);
    dir.write("outbound.001/.wexpost-bsy." + std::to_string(deadOwner.pid) + "." +
                  std::to_string(deadOwner.startTime) + ".AbCdEf",
              dead);

    const std::vector<std::string> removed = removeStaleBusyFlags(dir.path() / "outbound/");
    EXPECT_EQ(removed.size(), std::size(gone));
    for (const std::string &name : gone)
        EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
    for (const auto &[name, content] : stay) {
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name << ": left";
        EXPECT_EQ(readFile(dir.path() / name), content) << name << ": untouched";
    }
    EXPECT_EQ(namesIn(dir.path() / "outbound.001"), std::vector<std::string>{"006400c8.pnt"})
        << "the dead run's temporary file goes";
}

}  // namespace
}  // namespace wexpost::host
