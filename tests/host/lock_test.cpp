/*
 * Checks the two locks that keep runs apart: one on the message area's directory, and one that is
 * a file whose existence means busy. Both are taken with acquire, here without waiting, and given
 * up when their object goes out of scope, which the inner blocks bring about. The last test ends a
 * child process by a signal instead, where no destructor runs.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "host/area_lock.h"
#include "host/host_test_support.h"

namespace wexpost::host {
namespace {

TEST(AreaLock, ASecondRunIsRefusedWhileTheFirstHoldsTheArea) {
    testing::TempDir dir;
    {
        const auto first = AreaLock::acquire(dir.path(), Waiting::No);
        ASSERT_TRUE(first) << first.error();
        // The second attempt comes from the same process, so a lock that belongs to a process as a
        // whole, as POSIX record locks do, would not refuse it.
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
        EXPECT_FALSE(BusyFile::acquire(file, Waiting::No));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(BusyFile, IsRemovedWhenASignalEndsTheRun) {
    testing::TempDir dir;
    const auto file = dir.path() / "crashmail.prefs.busy";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal reports to the parent how acquire went: SIGTERM if the file was taken,
        // SIGKILL if not. The parent must still see SIGTERM as the cause of death, so the cleanup
        // may not swallow the signal.
        const auto busy = BusyFile::acquire(file, Waiting::No);
        ::raise(busy ? SIGTERM : SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << "the child acquired the file and was ended";
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace wexpost::host
