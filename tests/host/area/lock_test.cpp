/*
 * Checks how a run keeps others out of the netmail area, by a lock on the directory and by a busy
 * file it shares with the tosser, and what is left when a run dies. Every attempt uses
 * Waiting::No, so a holder shows as a busy status. The deaths are real: a forked child takes the
 * file and is ended by a signal or a fault hook, then the parent reads its wait status and looks
 * at the directory. The children end by signal or _exit, so they never return into the test
 * runner. The signal handler's log line is checked alone and through such a death.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "host/area/area_lock.h"
#include "host/common/ending_signals.h"
#include "host/common/fault_hook.h"
#include "host/common/host_log.h"
#include "host/common/owned_file.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

// Both attempts come from this one process, so the lock must conflict within a process too; POSIX
// record locks taken with fcntl would not.
TEST(AreaLock, ASecondRunIsRefusedWhileTheFirstHoldsTheArea) {
    testing::TempDir dir;
    {
        // The block ends the first lock's life before the last attempt, which then has to succeed.
        const auto first = AreaLock::acquire(dir.path(), Waiting::No);
        ASSERT_TRUE(first) << first.error();
        const auto second = AreaLock::acquire(dir.path(), Waiting::No);
        ASSERT_FALSE(second);
        EXPECT_TRUE(second.status().busy());
        EXPECT_EQ(second.error(), "another run works on " + dir.path().string());
    }
    EXPECT_TRUE(AreaLock::acquire(dir.path(), Waiting::No)) << "released with its owner";
}

TEST(AreaLock, AMissingAreaIsAnError) {
    testing::TempDir dir;
    const auto lock = AreaLock::acquire(dir.path() / "none", Waiting::No);
    ASSERT_FALSE(lock);
    EXPECT_NE(lock.error().find("cannot open the netmail area"), std::string::npos);
}

TEST(BusyFile, TheTossersBusyFileKeepsTheRunOut) {
    testing::TempDir dir;
    // An empty file names no owner, so nothing can show that its maker is gone, and the run has to
    // give way.
    const auto file = dir.write("crashmail.prefs.busy", "");
    const auto busy = BusyFile::acquire(file, Waiting::No);
    ASSERT_FALSE(busy);
    EXPECT_TRUE(busy.status().busy()) << busy.error();
    EXPECT_NE(busy.error().find(file.string()), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(file)) << "the tosser's file is left alone";
}

TEST(BusyFile, IsHeldWhileTheRunWorksAndRemovedAfter) {
    testing::TempDir dir;
    const auto file = dir.path() / "crashmail.prefs.busy";
    {
        const auto busy = BusyFile::acquire(file, Waiting::No);
        ASSERT_TRUE(busy) << busy.error();
        EXPECT_TRUE(std::filesystem::exists(file));
        // The file now names this very process, which is alive, so a second attempt is refused.
        EXPECT_FALSE(BusyFile::acquire(file, Waiting::No));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(BusyFile, IsRemovedWhenASignalEndsTheRun) {
    testing::TempDir dir;
    const auto file = dir.path() / "crashmail.prefs.busy";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through the signal that ends it: SIGTERM if it got the file, SIGKILL if
    // not. SIGKILL cannot be caught, so the two outcomes stay distinct.
    if (child == 0) {
        const auto busy = BusyFile::acquire(file, Waiting::No);
        ::raise(busy ? SIGTERM : SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Cleaning up must not swallow the signal: a child that removed the file and then exited
    // normally would fail here.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << "the child acquired the file and was ended";
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A busy file our run left when it died (SIGKILL, a crash) is removed by the
// next run; one of a run still alive, of another host, or not in our format
// (the tosser's own) is never touched.
TEST(BusyFile, AStaleBusyFileOfADeadRunIsRemovedAndNoOtherIs) {
    // The child must be waited for before its pid is used: until then it remains as a zombie and
    // the pid still exists.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // a pid that is gone now

    // Pid, host and start time together name a run; the start time tells it from a later process
    // that got the same pid.
    const BusyOwner self = thisProcess();
    struct Case {
        const char *name;
        std::string content;
        bool removed;
    };
    // The second row has a live pid, but a start time one off, so its owner counts as gone. A pid
    // from another host says nothing here, so that file stays. The last row holds a dead pid but
    // not our format, and stays too.
    const Case cases[] = {
        {"a run that is gone", formatBusyOwner({child, self.host, self.startTime}), true},
        {"its pid taken by another process",
         formatBusyOwner({self.pid, self.host, self.startTime + 1}), true},
        {"a run that is alive", formatBusyOwner(self), false},
        {"a run on another host", formatBusyOwner({child, self.host + ".elsewhere", 1}), false},
        {"the tosser's", "", false},
        {"the tosser's, with a pid", std::to_string(child) + "\n", false},
    };
    for (const Case &c : cases) {
        testing::TempDir dir;
        const auto file = dir.write("crashmail.prefs.busy", c.content);
        std::string removed;
        const auto busy = BusyFile::acquire(file, Waiting::No, &removed);
        EXPECT_EQ(bool(busy), c.removed) << c.name << ": " << busy.error();
        EXPECT_EQ(removed.empty(), !c.removed) << c.name;
        if (c.removed) {
            // Read while busy is still in scope, as its end removes the file.
            EXPECT_EQ(testing::readFile(file), formatBusyOwner(self)) << c.name << ": ours now";
            EXPECT_NE(removed.find("which is gone"), std::string::npos) << removed;
        } else {
            EXPECT_TRUE(busy.status().busy()) << c.name;
            EXPECT_EQ(testing::readFile(file), c.content) << c.name << ": untouched";
        }
    }
}

// A run killed while it makes the busy file never leaves it empty (an empty
// one is the tosser's, and would keep every later run out): killed before the
// link there is none, only a temporary file; after it, a whole one. The next
// run removes both.
TEST(BusyFile, AKillWhileMakingItNeverLeavesItEmpty) {
    // The hook kills at its first or second point: 1 is before the link, 2 after it.
    for (const int killedAt : {1, 2}) {
        testing::TempDir dir;
        const auto file = dir.path() / "crashmail.prefs.busy";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("WEXPOST_FAULT_AFTER", std::to_string(killedAt).c_str(), 1);
            // The variable is set in the child alone and before the hooks are armed, so the
            // parent's own attempt below runs to its end.
            armFaultHooks();
            const auto busy = BusyFile::acquire(file, Waiting::No);
            ::_exit(busy ? 0 : 1);  // not reached: the hook kills first
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << killedAt;
        EXPECT_EQ(std::filesystem::exists(file), killedAt == 2);
        if (killedAt == 2) {
            EXPECT_TRUE(parseBusyOwner(testing::readFile(file)));
        }
        {
            // With 2 this takes over the file of the dead child. The block then releases it, so
            // the directory must be empty afterwards, temporary files included.
            const auto busy = BusyFile::acquire(file, Waiting::No);
            ASSERT_TRUE(busy) << killedAt << ": " << busy.error();
        }
        // The message is evaluated only if the check fails, so the iterator is dereferenced only
        // when there is an entry.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()))
            << killedAt << ": " << std::filesystem::directory_iterator(dir.path())->path();
    }
}

// The line the signal handler writes, made without the C library.
TEST(EndingSignalLine, IsALogLineInTheFidoNetStyle) {
    // The caller supplies the buffer and gets a length back, so the handler needs no allocation.
    char line[128];
    // 2026-12-16 15:04:05 UTC, shown an hour east of UTC.
    const std::size_t length = endingSignalLine(SIGTERM, 1797433445, 3600, line);
    EXPECT_EQ(std::string(line, length),
              "! 16 Dec 16:04:05 WEXP  run ended by SIGTERM; the next run completes or discards "
              "what it left\n");
    // An hour west of the epoch is -3600 seconds, which must round down to the day before: day -1
    // and 82800 seconds, or 23:00:00.
    const std::size_t early = endingSignalLine(SIGHUP, 0, -3600, line);
    EXPECT_EQ(std::string(line, early).substr(0, 32), "! 31 Dec 23:00:00 WEXP  run ende");
}

TEST(BusyFile, ASignalLeavesALineInTheLog) {
    testing::TempDir dir;
    const auto file = dir.path() / "crashmail.prefs.busy";
    const auto logFile = dir.path() / "log";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto log = HostLog::open(logFile);
        if (!log) ::_exit(1);
        // Only the descriptor is handed over, so log has to stay open until the signal comes; it
        // is still in scope at the raise.
        logEndingSignalTo(log->descriptor());
        const auto busy = BusyFile::acquire(file, Waiting::No);
        ::raise(busy ? SIGINT : SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::string log = testing::readFile(logFile);
    // The search begins after the date and time, which depend on the clock.
    EXPECT_NE(
        log.find(" WEXP  run ended by SIGINT; the next run completes or discards what it left\n"),
        std::string::npos)
        << log;
}

}  // namespace
}  // namespace wexpost::host
