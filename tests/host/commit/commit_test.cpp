// The commit protocol on a temporary area: a batch of staged requests made
// visible, and what a run that died at each step leaves, completed or
// discarded by the next.
#include "host/commit/commit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include "host/area/msg_format.h"
#include "host/common/fault_hook.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::TempDir;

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

class CommitTest : public ::testing::Test {
public:
    CommitTest() : log_(std::move(*HostLog::open(dir_.path() / "log"))) {
        std::filesystem::create_directory(areaPath());
    }

    std::filesystem::path areaPath() const { return dir_.path() / "netmail"; }

    // An empty area again, for the next case of a table.
    void emptyArea() {
        std::filesystem::remove_all(areaPath());
        std::filesystem::create_directory(areaPath());
        staging_ = StagingArea(areaPath());
        record_.emplace(loadRecord());
    }
    std::filesystem::path message(std::uint32_t number) const { return area_.messagePath(number); }

    // A request in the area; how the record knows it.
    HandledMessage putRequest(std::uint32_t number, const std::string &subject = "files") {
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
        std::uint32_t count = 0;
        for (const std::string &subject : subjects)
            EXPECT_TRUE(
                staging_.addReply(request, ++count, encodeMessage(replyMessage(subject))).ok());
        return {request, disposition, 0x000D, count, {}, {}, 0};
    }

    // The batch as a run that died left it: with or without its marker.
    std::string leaveBatch(const std::vector<CommitIntent> &intents, bool marker) {
        const std::string batch = staging_.takeBatch();
        if (marker) {
            EXPECT_TRUE(staging_.writeIntents(batch, intents).ok());
        }
        return batch;
    }

    HandledRecord loadRecord() const {
        return std::move(*HandledRecord::load(areaPath() / kHandledRecordName));
    }

    Committer committer() {
        CommitOptions options;
        options.outbound = outbound_;
        options.ledger = ledger_;
        return Committer(area_, staging_, *record_, log_, options);
    }

    // The subjects of the messages from the robot, in number order.
    std::vector<std::string> replySubjects() const {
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

    bool nothingStaged() const {
        const auto left = staging_.leftovers();
        return left && left->empty() && staging_.batch().empty();
    }

    std::string logText() const { return readFile(dir_.path() / "log"); }

    TempDir dir_;
    NetmailArea area_{areaPath()};
    StagingArea staging_{areaPath()};
    std::optional<HandledRecord> record_{loadRecord()};
    HostLog log_;
    Outbound outbound_{dir_.path() / "outbound", 2};
    DailyLedger *ledger_ = nullptr;  // where the committers count the daily quota
};

TEST_F(CommitTest, ABatchBecomesVisibleInOrderWithItsDispositionsAndRecord) {
    const HandledMessage marked = putRequest(2);
    const HandledMessage deleted = putRequest(3);
    area_.startNumberingAt(4);
    Committer commit = committer();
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
    for (const std::uint32_t disposition : {7u, 14u}) {
        emptyArea();
        const HandledMessage answered = putRequest(2, "the first");
        area_.startNumberingAt(3);
        Committer commit = committer();
        commit.add(stageRequest(answered, {"re: the first"}, disposition), 1);
        const HandledMessage replacing = putRequest(2, "the second");
        ASSERT_TRUE(commit.commit().ok()) << logText();
        EXPECT_EQ(replySubjects(), std::vector<std::string>{"re: the first"}) << disposition;
        ASSERT_TRUE(std::filesystem::exists(message(2))) << disposition;
        EXPECT_EQ(testing::readStored(message(2)).subject, "the second") << disposition;
        EXPECT_EQ(attributeOf(2), 0x0009) << disposition;
        EXPECT_FALSE(record_->contains(replacing)) << disposition;
        EXPECT_NE(logText().find("2.msg changed while it was handled: left for the next run"),
                  std::string::npos)
            << logText();
    }
}

// While the robot moves replies in, a tosser that writes into the area
// without a busy file can take a reply's number: crashmail opens "N.msg"
// with O_TRUNC and writes its own message over the reply's bytes. Before a
// request's disposition each of its replies is checked to be still its own;
// a reply lost so is written again under a new number, and the tossed
// message that took its number is left alone. A scanner marking a reply
// sent, or writing it anew unchanged, takes nothing.
class TosserBeside {
public:
    // From the moved reply `victim` on (1: the first), `act` is done once
    // to each reply moved, up to `times` replies.
    TosserBeside(int victim, std::function<void(const std::filesystem::path &)> act,
                 int times = 1) {
        setMovedReplyHook([=, seen = 0](const std::filesystem::path &moved) mutable {
            if (++seen >= victim && seen < victim + times) act(moved);
        });
    }
    ~TosserBeside() { setMovedReplyHook({}); }
};

std::string tossedBytes() {
    StoredMessage tossed = testing::tossedMessage();
    tossed.subject = "tossed meanwhile";
    return encodeMessage(tossed);
}

void writeOver(const std::filesystem::path &file, const std::string &bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void replaceWith(const std::filesystem::path &file, const std::string &bytes) {
    const std::filesystem::path temporary = file.string() + ".tmp";
    writeOver(temporary, bytes);
    std::filesystem::rename(temporary, file);
}

TEST_F(CommitTest, AReplyATosserWroteOverIsWrittenAgainAndTheTossedMessageKept) {
    const struct {
        const char *name;
        std::function<void(const std::filesystem::path &)> act;
        bool lost;
        std::string_view atFive;  // the subject 5.msg holds after the commit; empty: none
    } cases[] = {
        {"overwritten in place", [](const auto &f) { writeOver(f, tossedBytes()); }, true,
         "tossed meanwhile"},
        {"cut to nothing", [](const auto &f) { writeOver(f, ""); }, true, ""},
        {"replaced by rename", [](const auto &f) { replaceWith(f, tossedBytes()); }, true,
         "tossed meanwhile"},
        {"removed", [](const auto &f) { std::filesystem::remove(f); }, true, ""},
        {"marked sent in place",
         [](const auto &f) {
             const int fd = ::open(f.c_str(), O_WRONLY);
             EXPECT_EQ(::pwrite(fd, "	", 2, msg::kAttribute), 2);
             ::close(fd);
         },
         false, "part 2/2"},
        {"written anew unchanged", [](const auto &f) { replaceWith(f, readFile(f)); }, false,
         "part 2/2"},
    };
    for (const auto &c : cases) {
        emptyArea();
        const std::size_t logBefore = logText().size();
        const HandledMessage marked = putRequest(2);
        const HandledMessage deleted = putRequest(3);
        area_.startNumberingAt(4);
        const TosserBeside tosser(2, c.act);  // 5.msg, the second reply of 2.msg
        Committer commit = committer();
        commit.add(stageRequest(marked, {"part 1/2", "part 2/2"}, 14), 1);
        commit.add(stageRequest(deleted, {"your status request"}, 7), 1);
        ASSERT_TRUE(commit.commit().ok()) << c.name << "\n" << logText();

        if (c.atFive.empty()) {
            EXPECT_TRUE(!std::filesystem::exists(message(5)) || readFile(message(5)).empty())
                << c.name;
        } else {
            EXPECT_EQ(testing::readStored(message(5)).subject, c.atFive) << c.name;
        }
        if (c.atFive == "tossed meanwhile") {
            EXPECT_EQ(readFile(message(5)), tossedBytes()) << c.name << ": the tossed message kept";
        }
        std::filesystem::remove(message(5));  // if cut to nothing, no message to read

        // Every reply once, the request's replies before its disposition.
        std::vector<std::string> subjects = replySubjects();
        if (!c.lost) subjects.emplace_back(c.atFive);  // as 5.msg, gone now
        std::sort(subjects.begin(), subjects.end());
        EXPECT_EQ(subjects,
                  (std::vector<std::string>{"part 1/2", "part 2/2", "your status request"}))
            << c.name;
        EXPECT_EQ(attributeOf(2), 0x000D) << c.name;
        EXPECT_FALSE(std::filesystem::exists(message(3))) << c.name;
        EXPECT_TRUE(record_->contains(marked) && record_->contains(deleted)) << c.name;
        EXPECT_EQ(commit.counts().replies, 3u) << c.name;
        EXPECT_TRUE(nothingStaged()) << c.name;
        const std::string log = logText().substr(logBefore);
        const bool rewritten =
            log.find("5.msg, a reply to 2.msg, was overwritten or removed by another program") !=
            std::string::npos;
        EXPECT_EQ(rewritten, c.lost) << c.name << "\n" << log;
        if (c.lost) {
            // Checked after the batch's moves: behind the last reply.
            EXPECT_EQ(testing::readStored(message(7)).subject, "part 2/2") << c.name;
            EXPECT_NE(log.find("written again as 7.msg"), std::string::npos) << log;
        }
    }
}

// Where a tosser may write meanwhile (no BusyFile), a batch keeps the bytes
// of its replies up to kKeptBytes and reads a later reply back before its
// move, so that it too is written again when lost. With a busy file the
// replies move as staged, and a loss (which the busy file rules out) can
// only be reported.
TEST_F(CommitTest, AReplyBeyondTheKeptBytesIsWrittenAgainOnlyWhereATosserMayWrite) {
    const std::size_t replies = kKeptBytes / (1024 * 1024) + 2;
    for (const bool busyFile : {false, true}) {
        emptyArea();
        staging_.keepReplyBytes(!busyFile);  // as a run sets it
        const std::size_t logBefore = logText().size();
        const HandledMessage request = putRequest(2);
        area_.startNumberingAt(3);
        std::vector<std::string> subjects;
        std::uint32_t count = 0;
        for (std::size_t i = 1; i <= replies; ++i) {
            StoredMessage reply = replyMessage("part " + std::to_string(i));
            reply.text = std::string(1024 * 1024, 'x') + "\r";
            subjects.push_back(reply.subject);
            ASSERT_TRUE(staging_.addReply(request, ++count, encodeMessage(reply)).ok());
        }
        const TosserBeside tosser(static_cast<int>(replies),
                                  [](const auto &f) { writeOver(f, tossedBytes()); });
        CommitOptions options;
        options.flush = false;
        options.settle = std::chrono::milliseconds(busyFile ? 0 : 1);
        Committer commit(area_, staging_, *record_, log_, options);
        commit.add({request, 14, 0x000D, count, {}, {}, 0}, 1);
        ASSERT_TRUE(commit.commit().ok()) << logText();

        const std::string log = logText().substr(logBefore);
        std::vector<std::string> found = replySubjects();
        std::sort(found.begin(), found.end());
        std::vector<std::string> whole = subjects;
        if (busyFile) std::erase(whole, subjects.back());
        std::sort(whole.begin(), whole.end());
        EXPECT_EQ(found, whole) << "busy file " << busyFile << "\n" << log;
        EXPECT_EQ(log.find("written again as") != std::string::npos, !busyFile) << log;
        EXPECT_EQ(log.find("it was not kept to be written again") != std::string::npos, busyFile)
            << log;
        EXPECT_TRUE(nothingStaged());
    }
}

// A batch keeps an entry for its first kKeptReplies replies only; the
// commit looks at the files of the others, and moves and logs them alike.
TEST_F(CommitTest, RepliesBeyondTheKeptEntriesMoveAlike) {
    staging_.keepReplyBytes(false);
    const HandledMessage request = putRequest(2);
    area_.startNumberingAt(3);
    const std::uint32_t replies = kKeptReplies + 3;
    for (std::uint32_t i = 1; i <= replies; ++i)
        ASSERT_TRUE(
            staging_.addReply(request, i, encodeMessage(replyMessage("part " + std::to_string(i))))
                .ok());
    CommitOptions options;
    options.flush = false;  // a thousand files: the flush is not what is shown here
    Committer commit(area_, staging_, *record_, log_, options);
    commit.add({request, 14, 0x000D, replies, {}, {}, 0}, 1);
    ASSERT_TRUE(commit.commit().ok()) << logText();
    EXPECT_EQ(commit.counts().replies, replies);
    const std::uint32_t last = 3 + replies - 1;
    EXPECT_EQ(testing::readStored(message(last)).subject, "part " + std::to_string(replies));
    EXPECT_NE(logText().find("wrote " + std::to_string(last) + ".msg to Joe User, "),
              std::string::npos)
        << logText().substr(logText().size() - 300);
    EXPECT_TRUE(nothingStaged());
}

// A program that writes over every reply as it comes cannot hold the run:
// a lost reply is written again a bounded number of times.
TEST_F(CommitTest, AProgramThatWritesOverEveryReplyDoesNotHoldTheRun) {
    const HandledMessage request = putRequest(2);
    area_.startNumberingAt(3);
    const TosserBeside tosser(
        1, [](const auto &f) { writeOver(f, tossedBytes()); }, 1000);
    Committer commit = committer();
    commit.add(stageRequest(request, {"only"}, 14), 1);
    ASSERT_TRUE(commit.commit().ok()) << logText();
    EXPECT_NE(logText().find("written again as 5.msg"), std::string::npos) << logText();
    EXPECT_NE(logText().find("given up after writing it again 3 times"), std::string::npos)
        << logText();
    EXPECT_EQ(attributeOf(2), 0x000D);
    EXPECT_TRUE(nothingStaged());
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
    const auto moveFirst = [](CommitTest &t, const std::string &batch, const CommitIntent &i) {
        ASSERT_TRUE(t.area_.place(t.staging_.replyPath(batch, i.request, 1)));
    };
    const auto moveAllAndMark = [](CommitTest &t, const std::string &batch, const CommitIntent &i) {
        ASSERT_TRUE(t.area_.place(t.staging_.replyPath(batch, i.request, 1)));
        ASSERT_TRUE(t.area_.place(t.staging_.replyPath(batch, i.request, 2)));
        ASSERT_TRUE(t.area_.writeAttribute(2, 0x000D).ok());
    };
    const auto linkFirst = [](CommitTest &t, const std::string &batch, const CommitIntent &i) {
        ASSERT_EQ(::link(t.staging_.replyPath(batch, i.request, 1).c_str(), t.message(3).c_str()),
                  0);
    };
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
        const std::string batch = leaveBatch({intent}, c.marker);
        c.crash(*this, batch, intent);
        area_.startNumberingAt(0);  // the next run finds its numbers anew

        Committer next = committer();
        ASSERT_TRUE(next.recover().ok()) << c.name << ": " << logText();
        EXPECT_EQ(replySubjects(), c.replies) << c.name;
        EXPECT_EQ(attributeOf(2), c.handled ? 0x000D : 0x0009) << c.name;
        EXPECT_EQ(record_->contains(request), c.handled) << c.name;
        EXPECT_EQ(loadRecord().contains(request), c.handled) << c.name;
        EXPECT_TRUE(nothingStaged()) << c.name;

        Committer again = committer();  // and once more: nothing changes
        ASSERT_TRUE(again.recover().ok()) << c.name;
        EXPECT_EQ(replySubjects(), c.replies) << c.name;
    }
}

TEST_F(CommitTest, AFailedRecordKeepsTheMarkerForTheNextRun) {
    const HandledMessage request = putRequest(2);
    area_.startNumberingAt(3);
    std::filesystem::create_directory(areaPath() / kHandledRecordName);  // cannot be written
    Committer commit = committer();
    commit.add(stageRequest(request, {"one"}, 6), 1);
    EXPECT_FALSE(commit.commit().ok());
    EXPECT_EQ(replySubjects(), std::vector<std::string>{"one"});
    const auto left = staging_.leftovers();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->size(), 1u) << "the batch and its marker stay";

    std::filesystem::remove(areaPath() / kHandledRecordName);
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
    const std::filesystem::path flow = dir_.path() / "outbound" / "00f001f4.hlo";
    const std::filesystem::path flag = dir_.path() / "outbound" / "00f001f4.bsy";
    const AttachedFile a = *identifyFile(dir_.write("files/a.zip", "a").string());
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
             t.dir_.write("outbound/00f001f4.hlo",
                          a.path + "\n" + b.path.substr(0, b.path.size() - 3));
         },
         lines},
        {"died after noting them; the mailer has sent them since",
         [&](CommitTest &t, const std::string &batch, const CommitIntent &intent) {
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
        std::filesystem::remove_all(flow.parent_path());
        const HandledMessage request = putRequest(2);
        area_.startNumberingAt(3);
        CommitIntent intent = stageRequest(request, {"a.zip", "b.zip"}, 14);
        intent.flows = {{node, 'h', a}, {node, 'h', b}};
        const std::string batch = leaveBatch({intent}, true);
        c.crash(*this, batch, intent);
        area_.startNumberingAt(0);

        Committer next = committer();
        ASSERT_TRUE(next.recover().ok()) << c.name << ": " << logText();
        EXPECT_EQ(readFile(flow), c.flowAfter) << c.name;
        EXPECT_FALSE(std::filesystem::exists(flag)) << c.name;
        EXPECT_EQ(replySubjects(), (std::vector<std::string>{"a.zip", "b.zip"})) << c.name;
        EXPECT_TRUE(nothingStaged()) << c.name;
        Committer again = committer();
        ASSERT_TRUE(again.recover().ok()) << c.name;
        again.retryFlowLines();
        EXPECT_EQ(readFile(flow), c.flowAfter) << c.name;
    }

    // The mailer holds the node's flag while a batch commits: the request
    // commits, its lines wait, and a later run adds them once the flag is gone.
    emptyArea();
    std::filesystem::remove_all(flow.parent_path());
    dir_.write("outbound/00f001f4.bsy", "binkd\n");
    const HandledMessage request = putRequest(2);
    area_.startNumberingAt(3);
    Committer commit = committer();
    CommitIntent intent = stageRequest(request, {"a.zip"}, 14);
    intent.flows = {{node, 'h', a}};
    commit.add(intent, 1);
    ASSERT_TRUE(commit.commit().ok()) << logText();
    EXPECT_TRUE(record_->contains(request));
    EXPECT_FALSE(std::filesystem::exists(flow));
    EXPECT_EQ(commit.flows().waiting(), 1u);
    EXPECT_NE(logText().find("its lines wait for the next run"), std::string::npos) << logText();
    commit.retryFlowLines();
    EXPECT_FALSE(std::filesystem::exists(flow)) << "the flag is held still";
    EXPECT_EQ(readFile(flag), "binkd\n");
    std::filesystem::remove(flag);
    Committer later = committer();
    later.retryFlowLines();
    EXPECT_EQ(readFile(flow), a.path + "\n");
    later.retryFlowLines();
    EXPECT_EQ(readFile(flow), a.path + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(staging_.workDirectory() / "flow"));
}

}  // namespace
}  // namespace wexpost::host

namespace wexpost::host {
namespace {

// The daily quota counts what was committed, exactly once: in the commit,
// in a recovery of a batch with its marker, never for a batch without one,
// and not again for a batch whose ledger was written before the run died.
TEST_F(CommitTest, ChargesCountInTheLedgerExactlyOnceThroughCommitAndRecovery) {
    const std::uint32_t today = quotaDay(std::time(nullptr));
    const QuotaKey joe{QuotaKind::ReplyAddress, "joe@example.org"};
    const auto charged = [&](CommitIntent intent, std::uint64_t bytes) {
        intent.charges = {{today, joe, {1, bytes}}, {20000101, joe, {1, 7}}};  // a day that is over
        return intent;
    };
    const std::filesystem::path file = staging_.workDirectory() / kQuotaLedgerName;
    std::filesystem::create_directories(staging_.workDirectory());
    const auto reload = [&] {
        return DailyLedger::load(file, staging_.workDirectory(), false, today);
    };
    const auto joeUse = [&] {
        const DailyLedger read = reload();
        EXPECT_TRUE(read.note().empty()) << read.note();
        const auto found = read.ledger().entries.find(joe);
        return found == read.ledger().entries.end() ? QuotaUse{} : found->second;
    };

    DailyLedger ledger = reload();
    ledger_ = &ledger;
    const HandledMessage first = putRequest(2);
    area_.startNumberingAt(3);
    {
        Committer commit = committer();
        commit.add(charged(stageRequest(first, {"one"}, 6), 100), 1);
        ASSERT_TRUE(commit.commit().ok()) << logText();
    }
    EXPECT_EQ(joeUse(), (QuotaUse{1, 100}));
    EXPECT_EQ(reload().generation(), 1u);

    struct Case {
        const char *name;
        bool marker;
        std::uint64_t base;  // the generation the marker's charges were written for
        QuotaUse after;
    };
    const Case cases[] = {
        {"died after the marker", true, 1, {2, 150}},
        {"died after the ledger was written", true, 0, {1, 100}},
        {"died before the marker", false, 1, {1, 100}},
    };
    const std::string saved = readFile(file);
    for (const Case &c : cases) {
        dir_.write(file.lexically_relative(dir_.path()).string(), saved);
        DailyLedger before = reload();
        ledger_ = &before;
        const HandledMessage request = putRequest(5, c.name);
        area_.startNumberingAt(6);
        CommitIntent intent = charged(stageRequest(request, {"two"}, 6), 50);
        intent.quotaBase = c.base;
        leaveBatch({intent}, c.marker);
        for (int run = 0; run < 2; ++run) {  // a second recovery changes nothing
            DailyLedger next = reload();
            ledger_ = &next;
            Committer recovering = committer();
            ASSERT_TRUE(recovering.recover().ok()) << c.name << ": " << logText();
            EXPECT_EQ(joeUse(), c.after) << c.name;
        }
        std::filesystem::remove(message(5));
    }
}

TEST_F(CommitTest, ADamagedLedgerClosesTheDayAndALaterDayReopensIt) {
    const std::uint32_t today = quotaDay(std::time(nullptr));
    const std::filesystem::path file = staging_.workDirectory() / kQuotaLedgerName;
    std::filesystem::create_directories(staging_.workDirectory());
    dir_.write(file.lexically_relative(dir_.path()).string(), "wexpost quota\nday 1\n");
    const DailyLedger damaged = DailyLedger::load(file, staging_.workDirectory(), false, today);
    EXPECT_NE(damaged.note().find("is damaged"), std::string::npos);
    const auto read = parseQuotaLedger(readFile(file));
    ASSERT_TRUE(read) << "written anew";
    EXPECT_TRUE(read->closed);
    EXPECT_EQ(read->day, today);

    DailyLedger ledger = DailyLedger::load(file, staging_.workDirectory(), false, today);
    EXPECT_TRUE(ledger.note().empty());
    CommitIntent intent;
    constexpr std::uint32_t kLater = 99991231;
    intent.charges = {{kLater, {QuotaKind::Direct, "2:240/5.0"}, {1, 10}}};
    ASSERT_TRUE(ledger.add({intent}, kLater).ok());
    const auto next = parseQuotaLedger(readFile(file));
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->closed);
    EXPECT_EQ(next->day, kLater);
    EXPECT_EQ(next->entries.size(), 1u);
}

}  // namespace
}  // namespace wexpost::host
