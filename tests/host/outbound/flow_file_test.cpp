/*
 * Checks how lines are appended to a mailer's flow file while the node's busy flag is held. Each
 * call takes the flag beside the file, adds the lines that are not yet there and releases the
 * flag, reporting Written, Busy or Failed with a reason. The fixture works on a point's file in
 * another zone's directory, and most tests prepare the file or the flag with put, call append and
 * compare the content byte for byte.
 */
#include "host/outbound/flow_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/common/owned_file.h"
#include "host/outbound/outbound.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::TempDir;

// Replaces the whole content, so one test can set up the same file several times.
void put(const std::filesystem::path &file, const std::string &content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

class FlowFileTest : public ::testing::Test {
protected:
    std::string content() { return testing::readFile(flow_); }

    TempDir dir_;
    std::filesystem::path flow_ = dir_.path() / "out.001" / "006400c8.pnt" / "00000003.hlo";
    // Derived from flow_, which is derived from dir_, so the three must keep this order.
    std::filesystem::path flag_ = busyFlagPath(flow_);
};

TEST_F(FlowFileTest, AddsEachLineOnceAndLeavesTheFlagFree) {
    // Neither the zone's directory nor the point's exists yet; the append has to make them.
    const FlowAppend first = appendFlowLines(flow_, {"/srv/a b/x.zip", "/srv/y.zip"}, true);
    EXPECT_EQ(first.outcome, FlowAppend::Outcome::Written) << first.reason;
    EXPECT_EQ(first.added, 2u);
    EXPECT_EQ(content(), "/srv/a b/x.zip\n/srv/y.zip\n");
    EXPECT_FALSE(std::filesystem::exists(flag_));

    // Again, as the completion of an interrupted run does: nothing doubles.
    const FlowAppend again =
        appendFlowLines(flow_, {"/srv/y.zip", "/srv/z.zip", "/srv/z.zip"}, false);
    // y.zip is already in the file and z.zip is given twice, so one line is added.
    EXPECT_EQ(again.added, 1u);
    EXPECT_EQ(content(), "/srv/a b/x.zip\n/srv/y.zip\n/srv/z.zip\n");
}

TEST_F(FlowFileTest, KeepsTheMailersLinesAndTellsSentOnesApart) {
    put(flow_, "^/out/pkt.pkt\r\n~/srv/y.zip\r\n/srv/x.zip\r\n");
    // The line for x.zip matches in spite of its \r\n ending. The mailer's bytes stay as they are,
    // and only the new line ends in a bare \n.
    const FlowAppend append = appendFlowLines(flow_, {"/srv/x.zip", "/srv/y.zip"}, false);
    EXPECT_EQ(append.added, 1u) << "a line marked sent (~) is sent again";
    EXPECT_EQ(content(), "^/out/pkt.pkt\r\n~/srv/y.zip\r\n/srv/x.zip\r\n/srv/y.zip\n");
}

TEST_F(FlowFileTest, ALineCutShortIsCompletedAndAForeignOneEnded) {
    // An unfinished last line that begins the new one, as /srv/lon begins /srv/long.zip, is the
    // trace of an interrupted append and is filled up. Any other, like /srv/other.zip below, first
    // gets its newline, or the two paths would run together.
    put(flow_, "/srv/a.zip\n/srv/lon");
    appendFlowLines(flow_, {"/srv/long.zip"}, false);
    EXPECT_EQ(content(), "/srv/a.zip\n/srv/long.zip\n");

    put(flow_, "/srv/other.zip");
    appendFlowLines(flow_, {"/srv/long.zip"}, false);
    EXPECT_EQ(content(), "/srv/other.zip\n/srv/long.zip\n");
}

TEST_F(FlowFileTest, TheMailersFlagIsWaitedForNeverTaken) {
    put(flag_, "12345\n");  // binkd's, or another program's
    const FlowAppend busy = appendFlowLines(flow_, {"/srv/x.zip"}, false);
    EXPECT_EQ(busy.outcome, FlowAppend::Outcome::Busy);
    EXPECT_NE(busy.reason.find(flag_.string()), std::string::npos) << busy.reason;
    EXPECT_FALSE(std::filesystem::exists(flow_));
    EXPECT_EQ(testing::readFile(flag_), "12345\n");

    // A flag that a dead run of ours left is stale.
    BusyOwner dead = thisProcess();
    // The pid alone would name a live process, so the start time has to decide.
    dead.startTime += 1;  // this pid, but another process
    put(flag_, formatBusyOwner(dead));
    const FlowAppend written = appendFlowLines(flow_, {"/srv/x.zip"}, false);
    EXPECT_EQ(written.outcome, FlowAppend::Outcome::Written) << written.reason;
    EXPECT_EQ(content(), "/srv/x.zip\n");
    EXPECT_FALSE(std::filesystem::exists(flag_));
}

TEST_F(FlowFileTest, TheNoteIsMadeWhileTheFlagIsHeld) {
    bool heldDuringNote = false;
    appendFlowLines(flow_, {"/srv/x.zip"}, false, [&] {
        heldDuringNote = std::filesystem::exists(flag_);
        return true;
    });
    EXPECT_TRUE(heldDuringNote);
    // A note that returns false turns the outcome into Failed, and the flag must be released on
    // this way out too.
    const FlowAppend failed = appendFlowLines(flow_, {"/srv/y.zip"}, false, [] { return false; });
    EXPECT_EQ(failed.outcome, FlowAppend::Outcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(flag_));
}

TEST_F(FlowFileTest, AnOutboundThatCannotBeWrittenFails) {
    // A plain file stands where a directory is needed, which fails for every user, even one whom
    // permissions would not stop.
    put(dir_.path() / "file", "x");
    const FlowAppend append =
        appendFlowLines(dir_.path() / "file" / "00f00002.hlo", {"/srv/x.zip"}, false);
    EXPECT_EQ(append.outcome, FlowAppend::Outcome::Failed);
    EXPECT_FALSE(append.reason.empty());
}

}  // namespace
}  // namespace wexpost::host
