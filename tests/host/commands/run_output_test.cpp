// What a run tells and where: nothing on standard output when it succeeds
// (cron mails what a job prints), the plug-in's console in the log, the
// summary with --verbose or when something failed, a log line for every
// failure and for a signal that ends it; and what it refuses to serve with.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <string>

#include "host/area/area_lock.h"
#include "host/area/msg_format.h"
#include "host/commands/outcome.h"
#include "host/commands/run.h"
#include "host/common/ending_signals.h"
#include "host/common/exit_status.h"
#include "host/common/host_log.h"
#include "host/config/host_config.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::ScopedEnvironment;
using testing::TempDir;
using testing::tossedMessage;

class RunOutputTest : public ::testing::Test {
protected:
    RunOutputTest() { std::filesystem::create_directory(dir_.path() / "netmail"); }

    // Writes the configuration (the area, the address and the log first)
    // and runs; the exit status. Standard output and error are kept.
    int run(const std::string &lines, bool verbose = false) {
        dir_.write("wexpost.conf",
                   "NetmailArea netmail\nAddress 2:240/1\nLogFile wexpost.log\n" + lines);
        const auto config = loadConfig(dir_.path() / "wexpost.conf");
        EXPECT_TRUE(config) << config.error();
        if (!config) return -1;
        RunOptions options;
        options.verbose = verbose;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = reportOutcome(runCommand(*config, options));
        errors_ = ::testing::internal::GetCapturedStderr();
        output_ = ::testing::internal::GetCapturedStdout();
        return status;
    }

    void request(std::uint32_t number, const std::string &body) {
        StoredMessage message = tossedMessage();
        message.toName = "wexpost";
        message.text =
            "\x01INTL 2:240/1 2:240/500\r\x01"
            "FMPT 1\r" +
            body;
        dir_.write("netmail/" + std::to_string(number) + ".msg", encodeMessage(message));
    }

    std::string log() const { return readFile(dir_.path() / "wexpost.log"); }

    TempDir dir_;
    std::string output_;
    std::string errors_;
};

const std::string kRealPlugin = std::string("Plugin ") + REAL_PLUGIN + "\n";

TEST_F(RunOutputTest, ASuccessfulRunIsQuietAndTheLogTellsWhatWasDone) {
    request(2, "status\rhelp\r");
    ASSERT_EQ(run(kRealPlugin), kExitOk) << errors_;
    EXPECT_EQ(output_, "");
    EXPECT_EQ(errors_, "");
    EXPECT_NE(log().find(" WEXP  console: WexPost 1.10b\n"), std::string::npos) << log();
    EXPECT_NE(log().find(" WEXP  status for Joe User, 2:240/500.1 -> sent\n"), std::string::npos)
        << log();
    EXPECT_NE(log().find("1 message seen, 1 handed over, 1 request, 1 answered, 1 reply written"),
              std::string::npos)
        << log();
}

// A run every few minutes that finds nothing new leaves no line: the log
// keeps what happened. The next run with work logs its opening lines again.
TEST_F(RunOutputTest, AnIdleRunWritesNoLogLine) {
    request(2, "status\r");
    ASSERT_EQ(run(kRealPlugin), kExitOk) << errors_;
    const std::string before = log();
    ASSERT_NE(before.find("1 message seen, 1 handed over"), std::string::npos) << before;
    ASSERT_EQ(run(kRealPlugin), kExitOk) << errors_;
    ASSERT_EQ(run(kRealPlugin), kExitOk) << errors_;
    EXPECT_EQ(log(), before);
    EXPECT_EQ(output_ + errors_, "");

    request(3, "status\r");
    ASSERT_EQ(run(kRealPlugin), kExitOk) << errors_;
    const std::string after = log().substr(before.size());
    EXPECT_NE(after.find(" WEXP  run on "), std::string::npos) << after;
    EXPECT_NE(after.find(" WEXP  console: WexPost 1.10b\n"), std::string::npos) << after;
    EXPECT_TRUE(after.ends_with(" 1 handed over, 1 request, 1 answered, 1 reply written\n"))
        << after;
    // -v still tells what an idle run did.
    ASSERT_EQ(run(kRealPlugin, /*verbose=*/true), kExitOk) << errors_;
    EXPECT_NE(output_.find(" 0 handed over, 0 requests, 0 answered, 0 replies written\n"),
              std::string::npos)
        << output_;
}

TEST_F(RunOutputTest, VerboseShowsThePluginsConsoleAndTheSummary) {
    request(2, "status\r");
    ASSERT_EQ(run(kRealPlugin, /*verbose=*/true), kExitOk) << errors_;
    EXPECT_EQ(output_,
              "WexPost 1.10b\n\n\nwexpost: 1 message seen, 1 handed over, 1 request, 1 answered, "
              "1 reply written\n");
    EXPECT_EQ(log().find("console: "), std::string::npos) << "shown, not logged";
}

// A gateway mail that cannot be answered is no failure of the run, but the
// summary names it with its reason.
TEST_F(RunOutputTest, VerboseNamesTheRequestsNotAnsweredAndWhy) {
    StoredMessage message = tossedMessage();
    message.toName = "wexpost";
    message.origNode = 99;
    message.origPoint = 0;
    message.text =
        "\x01INTL 2:240/1 2:240/99\r\x01REPLYADDR: <joe@example.com>\r"
        "\x01REPLYTO: 2:240/99@fidonet UUCP\rstatus\r";
    dir_.write("netmail/2.msg", encodeMessage(message));
    request(3, "status\r");
    ASSERT_EQ(run(kRealPlugin + "WexPost gateway 2:240/99\n", /*verbose=*/true), kExitOk)
        << errors_;
    EXPECT_NE(output_.find("wexpost: 2 messages seen, 2 handed over, 2 requests, 1 answered, 1 "
                           "reply written, 1 request not answered (REPLYADDR is not one plain "
                           "address: 1)\n"),
              std::string::npos)
        << output_;
}

// The same configuration runs alike from a shell and from cron: the drive
// table comes from the Drive lines only.
TEST_F(RunOutputTest, AnInheritedDriveTableIsNeverUsed) {
    const ScopedEnvironment inherited("WEXPOST_DRIVES", "c=/inherited");
    const std::string plugin = std::string("Plugin ") + SCRIPTED_PLUGIN + "\n" + "WexPost trace " +
                               dir_.file("trace") + "\n" + "WexPost environment WEXPOST_DRIVES\n";
    ASSERT_EQ(run(plugin), kExitOk) << errors_;
    EXPECT_NE(readFile(dir_.path() / "trace").find("environment WEXPOST_DRIVES=\n"),
              std::string::npos)
        << readFile(dir_.path() / "trace");

    std::filesystem::remove(dir_.path() / "trace");
    std::filesystem::create_directory(dir_.path() / "fido");
    ASSERT_EQ(run(plugin + "Drive c fido\n"), kExitOk) << errors_;
    EXPECT_NE(readFile(dir_.path() / "trace")
                  .find("environment WEXPOST_DRIVES=c=" + dir_.file("fido") + "\n"),
              std::string::npos)
        << readFile(dir_.path() / "trace");
}

TEST_F(RunOutputTest, ItRefusesToServeWithoutItsPermissionFileOrADrive) {
    const struct {
        const char *name;
        std::string lines;
        std::string problem;
    } cases[] = {
        {"missing permission file", "WexPost Permission wexpost.prm\n",
         "wexpost.conf:6: error: the permission file " + dir_.file("wexpost.prm") + " (" +
             dir_.file("wexpost.prm") +
             ") cannot be read: without it everyone would be "
             "admitted"},
        {"missing drive", "Drive c nowhere\n",
         "wexpost.conf:6: error: the directory of drive c: " + dir_.file("nowhere") +
             " does not exist"},
    };
    for (const auto &c : cases) {
        request(2, "status\r");
        const std::string plugin = std::string("Plugin ") + SCRIPTED_PLUGIN + "\n" +
                                   "WexPost trace " + dir_.file("trace") + "\n";
        EXPECT_EQ(run(plugin + c.lines), kExitFailure) << c.name;
        EXPECT_NE(errors_.find(c.problem), std::string::npos) << c.name << ": " << errors_;
        EXPECT_NE(log().find("! "), std::string::npos) << c.name;
        EXPECT_NE(log().find(c.problem), std::string::npos) << c.name << ": " << log();
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "trace")) << "never loaded";
        EXPECT_EQ(output_, "");
    }
}

TEST_F(RunOutputTest, ARunThatIsNotDoneLeavesALogLine) {
    EXPECT_EQ(run("Plugin /nonexistent/wexp32.so\n"), kExitFailure);
    EXPECT_NE(log().find("! "), std::string::npos);
    EXPECT_NE(log().find("WEXP  cannot load the plug-in /nonexistent/wexp32.so"), std::string::npos)
        << log();

    dir_.write("cm.busy", "");
    EXPECT_EQ(run(kRealPlugin + "BusyFile cm.busy\n"), kExitBusy);
    EXPECT_NE(log().find(" WEXP  run not started: the busy file " + dir_.file("cm.busy")),
              std::string::npos)
        << log();
}

// The line the signal handler writes without the C library, against the
// log's own formatting of the same moment.
TEST(EndingSignalLine, MatchesTheLogsOwnFormattingOfTheMoment) {
    const std::time_t moments[] = {0,          951782400,  951825599, 1709209496,
                                   1735689599, 4102444800, 1782000000};
    for (const std::time_t moment : moments) {
        std::tm when{};
        gmtime_r(&moment, &when);
        for (const auto &[signal, name] :
             {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"},
              std::pair{SIGHUP, "SIGHUP"}, std::pair{SIGUSR1, "a signal"}}) {
            char line[128];
            const std::size_t length = endingSignalLine(signal, moment, 0, line);
            EXPECT_EQ(std::string(line, length),
                      HostLog::format('!',
                                      std::string("run ended by ") + name +
                                          "; the next run completes or discards what it left",
                                      when) +
                          "\n")
                << moment;
        }
    }
}

}  // namespace
}  // namespace wexpost::host
