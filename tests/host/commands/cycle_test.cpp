// One mail cycle, toss, run, scan, with a stand-in tosser that records its
// calls and what it finds in the area: the order of the steps, the tosser's
// output in the log and nowhere else while all goes well, and on a failure
// the failing step's output and status on standard error, the steps after
// it not run, the exit status the first failing step's.
#include "host/commands/cycle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "host/area/area_lock.h"
#include "host/area/msg_format.h"
#include "host/commands/outcome.h"
#include "host/common/exit_status.h"
#include "host/config/host_config.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::tossedMessage;

// The stand-in tosser: "tosser.sh STEP". It notes the step and its working
// directory in `calls`; the toss moves the waiting request into the area;
// the scan notes the area's messages. It prints a line on standard output
// and one on standard error, more when a file "print-STEP" holds a count;
// it fails with the status in "fail-STEP", or dies of SIGKILL for "kill".
constexpr char kTosser[] = R"SH(#!/bin/sh
step=$1
echo "$step in $(pwd)" >>calls
case $step in
toss) [ -f request.msg ] && mv request.msg netmail/2.msg ;;
scan) ls netmail >>calls
      grep SigIgn /proc/$$/status >>calls ;;
esac
echo "$step done: 1 packet"
echo "$step warns on standard error" >&2
if [ -f "print-$step" ]; then
    i=0
    while [ $i -lt "$(cat "print-$step")" ]; do i=$((i + 1)); echo "$step line $i"; done
    printf 'escape \033[31m red\r\n\n   \n'
    head -c 2500 /dev/zero | tr '\0' x
fi
if [ -f "fail-$step" ]; then
    status=$(cat "fail-$step")
    [ "$status" = kill ] && kill -9 $$
    exit "$status"
fi
exit 0
)SH";

class CycleTest : public ::testing::Test {
protected:
    CycleTest() { prepare(); }

    // The stand-in tosser, a request waiting for the toss, and nothing else.
    void prepare() {
        for (const auto &entry : std::filesystem::directory_iterator(dir_.path()))
            std::filesystem::remove_all(entry.path());
        std::filesystem::create_directory(dir_.path() / "netmail");
        dir_.write("tosser.sh", kTosser);
        StoredMessage message = tossedMessage();
        message.toName = "wexpost";
        message.text =
            "\x01INTL 2:240/1 2:240/500\r\x01"
            "FMPT 1\rstatus\r";
        dir_.write("request.msg", encodeMessage(message));
    }

    int cycle(const std::string &commands = kCommands, Waiting waiting = Waiting::No,
              bool verbose = false) {
        dir_.write("wexpost.conf",
                   "NetmailArea netmail\nAddress 2:240/1\nLogFile wexpost.log\nPlugin " +
                       std::string(REAL_PLUGIN) + "\n" + commands);
        const auto config = loadConfig(dir_.path() / "wexpost.conf");
        EXPECT_TRUE(config) << config.error();
        if (!config) return -1;
        RunOptions options;
        options.waiting = waiting;
        options.verbose = verbose;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = reportOutcome(cycleCommand(*config, options));
        errors_ = ::testing::internal::GetCapturedStderr();
        output_ = ::testing::internal::GetCapturedStdout();
        return status;
    }

    std::string calls() const { return readFile(dir_.path() / "calls"); }
    std::string log() const { return readFile(dir_.path() / "wexpost.log"); }
    bool answered() const { return std::filesystem::exists(dir_.path() / "netmail/3.msg"); }
    std::string where() const { return dir_.path().string(); }

    static constexpr char kCommands[] =
        "TossCommand /bin/sh tosser.sh toss\nScanCommand /bin/sh tosser.sh scan\n";

    TempDir dir_;
    std::string output_;
    std::string errors_;
};

std::size_t position(const std::string &text, const std::string &part) {
    const std::size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << "\"" << part << "\" not in:\n" << text;
    return at;
}

TEST_F(CycleTest, TossRunScanInOrderQuietlyWithTheTossersOutputInTheLog) {
    ASSERT_EQ(cycle(), kExitOk) << errors_;
    EXPECT_EQ(output_, "");
    EXPECT_EQ(errors_, "");
    // Both in the configuration's directory; the scan finds the reply the
    // run wrote to the request the toss brought.
    const std::string record = calls();
    EXPECT_EQ(record.substr(0, record.find("2.msg")),
              "toss in " + where() + "\nscan in " + where() + "\n");
    EXPECT_NE(record.find("\n3.msg\n"), std::string::npos) << record;
    // Its output, standard output and error alike, in the log in the order
    // of the steps.
    const std::string text = log();
    const std::size_t toss = position(text, " WEXP  toss: toss done: 1 packet\n");
    position(text, " WEXP  toss: toss warns on standard error\n");
    const std::size_t run = position(text, "1 request, 1 answered, 1 reply written");
    const std::size_t scan = position(text, " WEXP  scan: scan done: 1 packet\n");
    EXPECT_LT(toss, run);
    EXPECT_LT(run, scan);
}

TEST_F(CycleTest, TheTosserStartsWithNoSignalIgnoredThatTheRunIgnores) {
    ASSERT_EQ(cycle(), kExitOk) << errors_;
    // The run ignores SIGXFSZ (25, the 25th bit of the mask) for itself.
    const std::string record = calls();
    const std::size_t at = record.find("SigIgn:");
    ASSERT_NE(at, std::string::npos) << record;
    const unsigned long long ignored = std::stoull(record.substr(at + 7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << record;
}

TEST_F(CycleTest, AFailingStepShowsItsOutputAndStatusAndEndsTheCycle) {
    struct Case {
        const char *file;  // what makes the tosser fail
        const char *status;
        const char *reason;  // on standard error and in the log
        bool answered;
        const char *notShown;  // the output of a step that went well
    };
    const Case cases[] = {
        {"fail-toss", "3", "toss: /bin/sh tosser.sh toss: exit status 3", false, "scan"},
        {"fail-toss", "kill", "toss: /bin/sh tosser.sh toss: ended by signal 9 (Killed)", false,
         "scan"},
        {"fail-scan", "5", "scan: /bin/sh tosser.sh scan: exit status 5", true, "toss done"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.status);
        prepare();
        dir_.write(c.file, c.status);

        EXPECT_EQ(cycle(), kExitFailure);
        EXPECT_EQ(output_, "");
        EXPECT_EQ(errors_.find("wexpost: " + std::string(c.reason) + "\n"), 0u) << errors_;
        const std::string step = std::string(c.file).substr(5);
        EXPECT_NE(errors_.find(step + ": " + step + " done: 1 packet\n"), std::string::npos)
            << errors_;
        EXPECT_NE(errors_.find(step + ": " + step + " warns on standard error\n"),
                  std::string::npos)
            << errors_;
        EXPECT_EQ(errors_.find(c.notShown), std::string::npos) << errors_;
        // The reason in the log, marked as an error.
        const std::string text = log();
        const std::size_t at = position(text, " WEXP  " + std::string(c.reason) + "\n");
        if (at != std::string::npos) {
            const std::size_t start = text.rfind('\n', at);
            EXPECT_EQ(text[start == std::string::npos ? 0 : start + 1], '!') << text;
        }
        EXPECT_EQ(answered(), c.answered);
        if (step == "toss") {
            EXPECT_EQ(calls(), "toss in " + where() + "\n");
        }
    }
}

TEST_F(CycleTest, ABusyAreaEndsTheCycleWithStatus75BeforeTheScan) {
    const auto lock = AreaLock::acquire(dir_.path() / "netmail", Waiting::No);
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_EQ(cycle(), kExitBusy);
    EXPECT_EQ(calls(), "toss in " + where() + "\n");
    EXPECT_FALSE(answered());
    // The run says so; the toss went well and is not shown.
    EXPECT_NE(errors_.find("wexpost: "), std::string::npos) << errors_;
    EXPECT_EQ(errors_.find("toss done"), std::string::npos) << errors_;
}

TEST_F(CycleTest, ATosserThatCannotBeStartedIsAFailureNamingIt) {
    EXPECT_EQ(cycle("TossCommand /nonexistent/tosser TOSS\nScanCommand /bin/sh tosser.sh scan\n"),
              kExitFailure);
    EXPECT_EQ(errors_, "wexpost: toss: cannot run /nonexistent/tosser TOSS in " + where() +
                           ": No such file or directory\n");
    EXPECT_FALSE(answered());
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "calls"));
}

TEST_F(CycleTest, WithoutTheTossersCommandsNothingIsRun) {
    for (const char *commands :
         {"", "TossCommand /bin/sh tosser.sh toss\n", "ScanCommand /bin/sh tosser.sh scan\n"}) {
        EXPECT_EQ(cycle(commands), kExitFailure) << commands;
        EXPECT_NE(errors_.find("cycle needs a TossCommand and a ScanCommand line"),
                  std::string::npos)
            << errors_;
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "calls"));
        EXPECT_FALSE(answered());
    }
}

TEST_F(CycleTest, LongOutputIsKeptWholeInTheLogAndItsEndShown) {
    dir_.write("print-toss", "150");
    dir_.write("fail-toss", "1");
    EXPECT_EQ(cycle(), kExitFailure);
    const std::string text = log();
    position(text, " WEXP  toss: toss line 1\n");
    position(text, " WEXP  toss: toss line 150\n");
    // Control characters are no part of a log line; a line too long for one
    // goes on in the next; blank lines are left out.
    position(text, " WEXP  toss: escape ?[31m red\n");
    EXPECT_EQ(text.find("toss: \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("toss:    \n"), std::string::npos) << text;
    position(text, " WEXP  toss: " + std::string(1000, 'x') + "\n");
    position(text, " WEXP  toss: " + std::string(500, 'x') + "\n");
    // Standard error: the reason, then the last 100 lines.
    EXPECT_NE(errors_.find("(56 earlier lines of its output in the log)\n"), std::string::npos)
        << errors_;
    EXPECT_EQ(errors_.find("toss: toss line 54\n"), std::string::npos) << errors_;
    position(errors_, "toss: toss line 55\n");
    position(errors_, "toss: toss line 150\n");
}

TEST_F(CycleTest, VerboseShowsTheTossersOutput) {
    ASSERT_EQ(cycle(kCommands, Waiting::No, true), kExitOk) << errors_;
    EXPECT_EQ(errors_, "");
    const std::size_t toss = position(output_, "toss: toss done: 1 packet\n");
    const std::size_t run = position(output_, "1 reply written");
    const std::size_t scan = position(output_, "scan: scan done: 1 packet\n");
    EXPECT_LT(toss, run);
    EXPECT_LT(run, scan);
}

TEST(CommandText, QuotesWhatWouldNotReadBackAsOneWord) {
    EXPECT_EQ(commandText({"crashmail", "SETTINGS", "/etc/a b.prefs", "", "TOSS"}),
              "crashmail SETTINGS \"/etc/a b.prefs\" \"\" TOSS");
}

}  // namespace
}  // namespace wexpost::host
