// The commit protocol on a temporary area: a batch of staged requests made
// visible, and what a run that died at each step leaves, completed or
// discarded by the next.
#include "host/commit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "host/host_test_support.h"
#include "host/msg_format.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::TempDir;

// The sender name is what replySubjects() filters on, and the destination fields give the "Joe
// User, 1:100/200.3" that a test looks for in the log. Just the subject varies, so it serves to
// tell the replies apart.
StoredMessage replyMessage(const std::string &subject) {
    StoredMessage message;
    message.fromName = "WexPost";
    message.toName = "Joe User";
    message.subject = subject;
    message.destZone = 1;
    message.destNet = 100;
    message.destNode = 200;
    message.destPoint = 3;
    message.attribute = 0x0101;
    message.text = "text\r";
    return message;
}

// Holds one temporary netmail area together with the staging area, record, log and outbound that a
// Committer works on. A test puts requests into the area and stages their replies, then either
// commits them or leaves the batch behind with leaveBatch() as a dead run would and lets a new
// Committer recover it. The results are read back from the files as well as from the record in
// memory.
class CommitTest : public ::testing::Test {
public:
    // The members are built before this body creates the netmail directory, so loading the record
    // has to succeed while neither the directory nor the record file exists.
    CommitTest() : log_(std::move(*HostLog::open(dir_.path() / "log"))) {
        std::filesystem::create_directory(areaPath());
    }

    std::filesystem::path areaPath() const { return dir_.path() / "netmail"; }

    // An empty area again, for the next case of a table.
    void emptyArea() {
        // The staging area and the record are replaced because both belong to the area just
        // removed. area_ stays the same object, so the tests set its numbering again after this
        // call. The log and the outbound directory are not reset: logText() still holds the lines
        // of earlier cases.
        std::filesystem::remove_all(areaPath());
        std::filesystem::create_directory(areaPath());
        staging_ = StagingArea(areaPath());
        record_.emplace(loadRecord());
    }
    std::filesystem::path message(std::uint32_t number) const { return area_.messagePath(number); }

    // A request in the area; how the record knows it.
    HandledMessage putRequest(std::uint32_t number, const std::string &subject = "files") {
        // The fingerprint is taken from the same bytes that go to the file, so putting another
        // subject under the same number gives a different HandledMessage. The test of a replaced
        // message rests on this.
        StoredMessage request = testing::tossedMessage();
        request.subject = subject;
        const std::string bytes = encodeMessage(request);
        dir_.write("netmail/" + std::to_string(number) + ".msg", bytes);
        return {number, messageFingerprint(bytes)};
    }

    // The request's replies staged under these subjects in the current
    // batch; its intent.
    CommitIntent stageRequest(const HandledMessage &request,
                              const std::vector<std::string> &subjects, std::uint32_t disposition) {
        // Replies are counted from 1, the same index replyPath() takes later, and the final count
        // goes into the intent: two subjects give replies 1 and 2 and a count of 2. A true result
        // of addReply() is an error. The intent has no flows; a test that needs them sets them
        // afterwards.
        std::uint32_t count = 0;
        for (const std::string &subject : subjects)
            EXPECT_FALSE(staging_.addReply(request, ++count, encodeMessage(replyMessage(subject))));
        return {request, disposition, 0x000D, count, {}};
    }

    // The batch as a run that died left it: with or without its marker.
    std::string leaveBatch(const std::vector<CommitIntent> &intents, bool marker) {
        // Goes as far as the marker and no further: no reply is moved, no disposition carried out
        // and nothing recorded. The returned name is what the crash steps need to find the staged
        // replies.
        const std::string batch = staging_.takeBatch();
        if (marker) {
            EXPECT_FALSE(staging_.writeIntents(batch, intents));
        }
        return batch;
    }

    // Reads the file afresh each time, so a test can compare what is on disk with what record_
    // holds in memory.
    HandledRecord loadRecord() const {
        return std::move(*HandledRecord::load(areaPath() / kHandledRecordName));
    }

    // Works on the fixture's own record, which is how the tests see its changes through record_.
    // Since emptyArea() and some tests replace that record, a Committer has to be made after the
    // replacement, not before.
    Committer committer() {
        CommitOptions options;
        options.outbound = outbound_;
        return Committer(area_, staging_, *record_, log_, options);
    }

    // The subjects of the messages from the robot, in number order.
    std::vector<std::string> replySubjects() const {
        // Requests lie in the same area, so the sender tells the replies from them. If the area
        // cannot be listed, the test is marked failed and the loop runs over an empty list instead
        // of reading a missing value.
        std::vector<std::string> subjects;
        const auto numbers = area_.messageNumbers();
        if (!numbers) ADD_FAILURE() << numbers.error();
        for (const std::uint32_t number : numbers ? *numbers : std::vector<std::uint32_t>{}) {
            const StoredMessage stored = testing::readStored(message(number));
            if (stored.fromName == "WexPost") subjects.push_back(stored.subject);
        }
        return subjects;
    }

    std::uint16_t attributeOf(std::uint32_t number) const {
        return testing::readStored(message(number)).attribute;
    }

    // Covers both places a batch can be: left by an earlier run, or still open in this one. A
    // listing that fails counts as something staged, so an error cannot pass for an empty area.
    bool nothingStaged() const {
        const auto left = staging_.leftovers();
        return left && left->empty() && staging_.batch().empty();
    }

    std::string logText() const { return readFile(dir_.path() / "log"); }

    // The order of the members matters: they are initialised from top to bottom, and the later
    // ones build their paths from dir_. It is also destroyed last, after the objects that use its
    // files.
    TempDir dir_;
    NetmailArea area_{areaPath()};
    StagingArea staging_{areaPath()};
    std::optional<HandledRecord> record_{loadRecord()};
    HostLog log_;
    Outbound outbound_{dir_.path() / "outbound", 2};
};

TEST_F(CommitTest, ABatchBecomesVisibleInOrderWithItsDispositionsAndRecord) {
    const HandledMessage marked = putRequest(2);
    const HandledMessage deleted = putRequest(3);
    // Requests hold 2 and 3, so the three replies should become 4, 5 and 6 in the order they were
    // added.
    area_.startNumberingAt(4);
    Committer commit = committer();
    // Disposition 14 ends in the mark 0x000D on message 2, while 7 below ends in the removal of
    // message 3.
    commit.add(stageRequest(marked, {"part 1/2", "part 2/2"}, 14), 1);
    commit.add(stageRequest(deleted, {"your status request"}, 7), 1);
    ASSERT_TRUE(commit.commit().ok()) << logText();

    EXPECT_EQ(replySubjects(),
              (std::vector<std::string>{"part 1/2", "part 2/2", "your status request"}));
    EXPECT_EQ(testing::readStored(message(4)).subject, "part 1/2");
    EXPECT_EQ(attributeOf(2), 0x000D) << "marked received";
    EXPECT_FALSE(std::filesystem::exists(message(3))) << "deleted";
    EXPECT_TRUE(record_->contains(marked));
    EXPECT_TRUE(record_->contains(deleted));
    // Loaded again from disk, because the check on record_ alone would pass even if the record had
    // never been written.
    EXPECT_TRUE(HandledRecord::load(areaPath() / kHandledRecordName)->contains(deleted));
    EXPECT_TRUE(nothingStaged());
    EXPECT_EQ(commit.counts().requests, 2);
    EXPECT_EQ(commit.counts().answered, 2);
    EXPECT_EQ(commit.counts().replies, 3u);
    EXPECT_NE(logText().find("wrote 4.msg to Joe User, 1:100/200.3: part 1/2"), std::string::npos)
        << logText();
    EXPECT_NE(logText().find("deleted 3.msg"), std::string::npos);
}

TEST_F(CommitTest, ANumberTakenMeanwhileIsSteppedOverNeverOverwritten) {
    const HandledMessage request = putRequest(2);
    // Numbering starts at 3 and 4 is taken by a file of another program, so the first reply gets 3
    // and the second has to go on to 5.
    area_.startNumberingAt(3);
    dir_.write("netmail/4.msg", "the tosser's");
    Committer commit = committer();
    commit.add(stageRequest(request, {"one", "two"}, 14), 1);
    ASSERT_TRUE(commit.commit().ok()) << logText();
    EXPECT_EQ(testing::readStored(message(3)).subject, "one");
    EXPECT_EQ(readFile(message(4)), "the tosser's");
    EXPECT_EQ(testing::readStored(message(5)).subject, "two");
}

// The message that was answered is not the one there now: it is left for
// the next run, whatever the disposition.
TEST_F(CommitTest, AMessageReplacedWhileItWasHandledIsLeftAlone) {
    // Both a disposition that deletes and one that marks are tried, since either would harm the
    // new message if it went by the number alone.
    for (const std::uint32_t disposition : {7u, 14u}) {
        emptyArea();
        const HandledMessage answered = putRequest(2, "the first");
        area_.startNumberingAt(3);
        Committer commit = committer();
        commit.add(stageRequest(answered, {"re: the first"}, disposition), 1);
        // Overwrites 2.msg after the reply was staged, so the number still matches the intent but
        // the fingerprint does not. The reply to the first message goes out all the same.
        const HandledMessage replacing = putRequest(2, "the second");
        ASSERT_TRUE(commit.commit().ok()) << logText();
        EXPECT_EQ(replySubjects(), std::vector<std::string>{"re: the first"}) << disposition;
        ASSERT_TRUE(std::filesystem::exists(message(2))) << disposition;
        EXPECT_EQ(testing::readStored(message(2)).subject, "the second") << disposition;
        // The attribute the request came with. A mark as received would have added 0x0004 and made
        // it 0x000D.
        EXPECT_EQ(attributeOf(2), 0x0009) << disposition;
        // Were the new message recorded as handled, the next run would pass it over and it would
        // never be answered.
        EXPECT_FALSE(record_->contains(replacing)) << disposition;
        EXPECT_NE(logText().find("2.msg changed while it was handled: left for the next run"),
                  std::string::npos)
            << logText();
    }
}

// What a run that died leaves at each step, and what the next run's start
// makes of it: a batch with its marker is finished, once; one without is
// discarded and its requests answered again.
TEST_F(CommitTest, RecoveryFinishesWhatAMarkerCommitsAndDiscardsTheRest) {
    struct Case {
        const char *name;
        bool marker;
        // Leaves the area as the dead run did, after the marker (if any).
        std::function<void(CommitTest &, const std::string &batch, const CommitIntent &)> crash;
        std::vector<std::string> replies;  // the robot's messages afterwards
        bool handled;                      // request marked and recorded afterwards
    };
    const auto nothing = [](CommitTest &, const std::string &, const CommitIntent &) {};
    // The first reply already lies in the area under a number and is gone from the batch. Recovery
    // has to place just the second and not take the missing file for a damaged batch.
    const auto moveFirst = [](CommitTest &t, const std::string &batch, const CommitIntent &i) {
        ASSERT_TRUE(t.area_.place(t.staging_.replyPath(batch, i.request, 1)));
    };
    // Here the handled record is still to be written and the batch to be cleared away; both
    // replies are in place and the request is marked.
    const auto moveAllAndMark = [](CommitTest &t, const std::string &batch, const CommitIntent &i) {
        ASSERT_TRUE(t.area_.place(t.staging_.replyPath(batch, i.request, 1)));
        ASSERT_TRUE(t.area_.place(t.staging_.replyPath(batch, i.request, 2)));
        ASSERT_TRUE(t.area_.writeAttribute(2, 0x000D).ok());
    };
    // Without a rename that refuses to overwrite, a move is a link followed by an unlink. Dying
    // between them leaves one file under two names, the staged one and 3.msg. Recovery must see
    // that it is placed already, or "part 1/2" would appear twice.
    const auto linkFirst = [](CommitTest &t, const std::string &batch, const CommitIntent &i) {
        ASSERT_EQ(::link(t.staging_.replyPath(batch, i.request, 1).c_str(), t.message(3).c_str()),
                  0);
    };
    // The marker is whole but a reply it promises is empty, so the marker alone does not commit
    // the batch. The intact first reply must not go out either: the request is answered again as a
    // whole.
    const auto cutSecond = [](CommitTest &t, const std::string &batch, const CommitIntent &i) {
        std::filesystem::resize_file(t.staging_.replyPath(batch, i.request, 2), 0);
    };
    const std::vector<std::string> both = {"part 1/2", "part 2/2"};
    const Case cases[] = {
        {"died before any move", true, nothing, both, true},
        {"died after the first move", true, moveFirst, both, true},
        {"died after the moves and the disposition", true, moveAllAndMark, both, true},
        {"died between link and unlink (no RENAME_NOREPLACE)", true, linkFirst, both, true},
        {"died before the marker", false, nothing, {}, false},
        {"a reply cut short by a power cut before the flush", true, cutSecond, {}, false},
    };
    for (const Case &c : cases) {
        emptyArea();
        const HandledMessage request = putRequest(2);
        area_.startNumberingAt(3);
        const CommitIntent intent = stageRequest(request, both, 14);
        // The crash step runs after this, on a batch that has its marker or not as the case says.
        // Only then does a new Committer start, as the next run would.
        const std::string batch = leaveBatch({intent}, c.marker);
        c.crash(*this, batch, intent);
        area_.startNumberingAt(0);  // the next run finds its numbers anew

        Committer next = committer();
        ASSERT_TRUE(next.recover().ok()) << c.name << ": " << logText();
        EXPECT_EQ(replySubjects(), c.replies) << c.name;
        EXPECT_EQ(attributeOf(2), c.handled ? 0x000D : 0x0009) << c.name;
        // Checked in memory and, on the next line, on disk: a later run knows nothing but the
        // file.
        EXPECT_EQ(record_->contains(request), c.handled) << c.name;
        EXPECT_EQ(loadRecord().contains(request), c.handled) << c.name;
        EXPECT_TRUE(nothingStaged()) << c.name;

        // A second recovery that placed the replies again would show up here as four subjects
        // instead of two.
        Committer again = committer();  // and once more: nothing changes
        ASSERT_TRUE(again.recover().ok()) << c.name;
        EXPECT_EQ(replySubjects(), c.replies) << c.name;
    }
}

TEST_F(CommitTest, AFailedRecordKeepsTheMarkerForTheNextRun) {
    const HandledMessage request = putRequest(2);
    area_.startNumberingAt(3);
    // A directory under the record's name makes the write fail late, after the replies were
    // placed, which is the point this test is after.
    std::filesystem::create_directory(areaPath() / kHandledRecordName);  // cannot be written
    Committer commit = committer();
    commit.add(stageRequest(request, {"one"}, 6), 1);
    EXPECT_FALSE(commit.commit().ok());
    // The reply is visible although commit() reported a failure. That is why the marker has to
    // stay: without it the next run would take the request for a new one and answer it twice.
    EXPECT_EQ(replySubjects(), std::vector<std::string>{"one"});
    const auto left = staging_.leftovers();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->size(), 1u) << "the batch and its marker stay";

    std::filesystem::remove(areaPath() / kHandledRecordName);
    // Loaded anew once the obstacle is gone, as the next run would do at its start, so nothing the
    // failed commit left in memory can help the recovery.
    record_.emplace(loadRecord());
    Committer next = committer();
    ASSERT_TRUE(next.recover().ok()) << logText();
    EXPECT_TRUE(record_->contains(request));
    EXPECT_EQ(replySubjects(), std::vector<std::string>{"one"}) << "nothing sent twice";
    EXPECT_TRUE(nothingStaged());
}

}  // namespace
}  // namespace wexpost::host

namespace wexpost::host {
namespace {

// The flow lines of a committed request (attached files the mailer sends)
// come out exactly once, whatever step a run died at, and wait while the
// mailer holds the node's busy flag.
TEST_F(CommitTest, FlowLinesAreAddedOnceThroughCrashesAndBusyFlags) {
    // The file name is the net and the node as four hex digits each: net 240 is 00f0 and node 500
    // is 01f4. The flag beside it has the same stem.
    const std::filesystem::path flow = dir_.path() / "outbound" / "00f001f4.hlo";
    const std::filesystem::path flag = dir_.path() / "outbound" / "00f001f4.bsy";
    const AttachedFile a = *identifyFile(dir_.write("files/a.zip", "a").string());
    // The blank in the directory name checks that a path with blanks gets through the marker and
    // into the flow file unbroken.
    const AttachedFile b = *identifyFile(dir_.write("files/with blank/b.zip", "b").string());
    const NetAddress node{2, 240, 500, 0};
    const std::string lines = a.path + "\n" + b.path + "\n";
    struct Case {
        const char *name;
        std::function<void(CommitTest &, const std::string &batch, const CommitIntent &)> crash;
        std::string flowAfter;  // the flow file after the recovery
    };
    const auto nothing = [](CommitTest &, const std::string &, const CommitIntent &) {};
    const Case cases[] = {
        {"died before the flow file was written", nothing, lines},
        {"died after the lines, before noting them",
         [&](CommitTest &t, const std::string &, const CommitIntent &) {
             // The second line is cut off in the middle, ending in "b." and without a newline.
             // Recovery has to end with both lines whole and once each, so it can neither append
             // after the torn piece nor take it for a finished line.
             t.dir_.write("outbound/00f001f4.hlo",
                          a.path + "\n" + b.path.substr(0, b.path.size() - 3));
         },
         lines},
        {"died after noting them; the mailer has sent them since",
         [&](CommitTest &t, const std::string &batch, const CommitIntent &intent) {
             // Runs the delivery step by itself, so the lines are written and noted while the
             // batch and its marker remain. The note is then the one sign that they were added, as
             // the flow file is removed below. Adding them again would send the files twice.
             FlowDelivery delivery(t.staging_.workDirectory(), t.outbound_, t.log_, false);
             ASSERT_TRUE(delivery.deliver(t.staging_.batchPath(batch), batch, {intent}).ok());
             ASSERT_EQ(readFile(flow), lines);
             // The mailer removes the flow file once everything is sent.
             std::filesystem::remove(flow);
         },
         ""},
    };
    for (const Case &c : cases) {
        emptyArea();
        // The outbound directory lies beside the netmail area, so emptyArea() does not clear it
        // and a flow file of the case before would remain.
        std::filesystem::remove_all(flow.parent_path());
        const HandledMessage request = putRequest(2);
        area_.startNumberingAt(3);
        CommitIntent intent = stageRequest(request, {"a.zip", "b.zip"}, 14);
        // Set before leaveBatch() writes the marker, since recovery takes the flows from there and
        // not from this object.
        intent.flows = {{node, 'h', a}, {node, 'h', b}};
        const std::string batch = leaveBatch({intent}, true);
        c.crash(*this, batch, intent);
        area_.startNumberingAt(0);

        Committer next = committer();
        ASSERT_TRUE(next.recover().ok()) << c.name << ": " << logText();
        EXPECT_EQ(readFile(flow), c.flowAfter) << c.name;
        // The flag taken while the lines are written must be given back, or the mailer would find
        // the node busy for good.
        EXPECT_FALSE(std::filesystem::exists(flag)) << c.name;
        EXPECT_EQ(replySubjects(), (std::vector<std::string>{"a.zip", "b.zip"})) << c.name;
        EXPECT_TRUE(nothingStaged()) << c.name;
        Committer again = committer();
        // Neither a further recovery nor a retry of waiting lines may add anything, whichever step
        // the first run died at.
        ASSERT_TRUE(again.recover().ok()) << c.name;
        again.retryFlowLines();
        EXPECT_EQ(readFile(flow), c.flowAfter) << c.name;
    }

    // The mailer holds the node's flag while a batch commits: the request
    // commits, its lines wait, and a later run adds them once the flag is gone.
    emptyArea();
    std::filesystem::remove_all(flow.parent_path());
    // The content is that of another program, so the flag may be neither removed nor rewritten.
    // The check further down compares it byte for byte.
    dir_.write("outbound/00f001f4.bsy", "binkd\n");
    const HandledMessage request = putRequest(2);
    area_.startNumberingAt(3);
    Committer commit = committer();
    CommitIntent intent = stageRequest(request, {"a.zip"}, 14);
    intent.flows = {{node, 'h', a}};
    commit.add(intent, 1);
    // Waiting lines are no failure of the commit: the request is recorded, so it is not answered
    // again, and just its flow lines remain to be done.
    ASSERT_TRUE(commit.commit().ok()) << logText();
    EXPECT_TRUE(record_->contains(request));
    EXPECT_FALSE(std::filesystem::exists(flow));
    EXPECT_EQ(commit.flows().waiting(), 1u);
    EXPECT_NE(logText().find("its lines wait for the next run"), std::string::npos) << logText();
    commit.retryFlowLines();
    EXPECT_FALSE(std::filesystem::exists(flow)) << "the flag is held still";
    EXPECT_EQ(readFile(flag), "binkd\n");
    std::filesystem::remove(flag);
    // A new Committer has no memory of the commit above, so the waiting lines can reach it only
    // through what was kept on disk.
    Committer later = committer();
    later.retryFlowLines();
    EXPECT_EQ(readFile(flow), a.path + "\n");
    // Once added, the lines must no longer be waiting; a second retry would otherwise double them
    // in the flow file.
    later.retryFlowLines();
    EXPECT_EQ(readFile(flow), a.path + "\n");
    // The notes of waiting lines are cleared away too, so they do not pile up from run to run.
    EXPECT_TRUE(std::filesystem::is_empty(staging_.workDirectory() / "flow"));
}

}  // namespace
}  // namespace wexpost::host
