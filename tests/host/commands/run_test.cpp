// The run on a temporary area with the scripted stand-in plug-in: what is
// handed over, how often, and what becomes of each message.
#include "host/commands/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "base/daily_quota.h"
#include "base/fido_address.h"
#include "host/area/area_lock.h"
#include "host/area/message_text.h"
#include "host/area/msg_format.h"
#include "host/area/netmail_area.h"
#include "host/commands/outcome.h"
#include "host/commit/handled_record.h"
#include "host/commit/serial_reserve.h"
#include "host/commit/staging.h"
#include "host/common/exit_status.h"
#include "host/common/owned_file.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::tossedMessage;

StoredMessage addressedTo(const std::string &name, NetAddress destination,
                          std::uint16_t attribute = 0x0009) {
    StoredMessage message = tossedMessage();
    message.toName = name;
    message.destNet = destination.net;
    message.destNode = destination.node;
    message.destPoint = destination.point;
    message.attribute = attribute;
    message.text = "\x01INTL " + formatNode(destination) +
                   " 2:240/500\r\x01"
                   "FMPT 1\r" +
                   (destination.point ? "\x01TOPT " + std::to_string(destination.point) + "\r"
                                      : std::string()) +
                   "get a.zip\r";
    return message;
}

class RunTest : public ::testing::Test {
protected:
    RunTest() {
        std::filesystem::create_directory(areaPath());
        config_.file = dir_.path() / "wexpost.conf";
        config_.netmailArea = areaPath();
        config_.addresses = {{2, 240, 1, 0}};
        config_.logFile = dir_.path() / "wexpost.log";
        config_.plugin = SCRIPTED_PLUGIN;
        config_.pluginLines = {{"WexPost", "trace", (dir_.path() / "trace").string()}};
    }

    std::filesystem::path areaPath() const { return dir_.path() / "netmail"; }

    void put(std::uint32_t number, const StoredMessage &message) {
        dir_.write("netmail/" + std::to_string(number) + ".msg", encodeMessage(message));
    }

    void setDisposition(int code) {
        config_.pluginLines.push_back({"WexPost", "disposition", std::to_string(code)});
    }

    // Runs and keeps standard output and standard error; the exit status.
    int run() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = reportOutcome(runCommand(config_, {}));
        errors_ = ::testing::internal::GetCapturedStderr();
        output_ = ::testing::internal::GetCapturedStdout();
        return status;
    }

    // The trace lines of the plug-in that begin with prefix.
    std::vector<std::string> traced(const std::string &prefix) const {
        std::vector<std::string> lines;
        const std::string trace = readFile(dir_.path() / "trace");
        for (std::size_t start = 0, end; (end = trace.find('\n', start)) != std::string::npos;
             start = end + 1)
            if (trace.compare(start, prefix.size(), prefix) == 0)
                lines.push_back(trace.substr(start, end - start));
        return lines;
    }

    std::string log() const { return readFile(dir_.path() / "wexpost.log"); }
    // The log's lines with the error mark that hold `text`.
    int errorLines(const std::string &text) const {
        const std::string all = log();
        int count = 0;
        for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos;
             start = end + 1)
            if (all[start] == '!' && all.substr(start, end - start).find(text) != std::string::npos)
                ++count;
        return count;
    }
    StoredMessage stored(std::uint32_t number) const {
        return testing::readStored(NetmailArea(areaPath()).messagePath(number));
    }

    TempDir dir_;
    HostConfig config_;
    std::string output_;
    std::string errors_;
};

TEST_F(RunTest, PassesTheConfigurationLinesAsWords) {
    setDisposition(6);
    config_.pluginLines.push_back({"WexPost", "gateway", "2:240/99", "extra"});
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("config "),
              (std::vector<std::string>{
                  "config WexPost|trace|" + (dir_.path() / "trace").string(),
                  "config WexPost|disposition|6", "config WexPost|gateway|2:240/99|extra",
                  // Last, the daily quota ledger the run keeps.
                  "config WexPost|quotaledger|" +
                      (StagingArea(areaPath()).workDirectory() / kQuotaLedgerName).string()}));
    EXPECT_EQ(traced("term"), std::vector<std::string>{"term"});
}

TEST_F(RunTest, HandsOverOnlyNewMailToThisSystem) {
    setDisposition(6);
    put(2, addressedTo("robot", {2, 240, 1, 0}));
    put(3, addressedTo("Sysop", {2, 240, 1, 0}));
    put(4, addressedTo("robot", {2, 240, 1, 0}, 0x0109));  // local: written here
    put(5, addressedTo("robot", {2, 240, 1, 0}, 0x000D));  // received: answered before
    put(6, addressedTo("robot", {2, 240, 2, 0}));          // another node
    put(7, addressedTo("robot", {2, 240, 1, 5}));          // a point of this node
    StoredMessage otherZone = addressedTo("robot", {2, 240, 1, 0});
    otherZone.text = "\x01INTL 3:240/1 2:240/500\rget a.zip\r";  // the INTL line decides
    put(8, otherZone);

    ASSERT_EQ(run(), kExitOk);
    const auto handed = traced("netmsg ");
    ASSERT_EQ(handed.size(), 2u) << readFile(dir_.path() / "trace");
    EXPECT_NE(handed[0].find("to=robot "), std::string::npos);
    EXPECT_NE(handed[1].find("to=Sysop "), std::string::npos);
    EXPECT_TRUE(
        log().ends_with(" WEXP  7 messages seen, 2 handed over, 1 request, 1 answered, 1 "
                        "reply written\n"))
        << log();
}

TEST_F(RunTest, HandsTheMessageWithItsHeaderControlAndBody) {
    setDisposition(6);
    put(2, tossedMessage());  // to robot at 2:240/1 from 2:240/500.1
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg "),
              std::vector<std::string>{
                  "netmsg to=robot from=Joe User origin=2:240/500.1 destination=2:240/1.0 "
                  "attributes=9 written=" +
                  std::to_string(16 + 12 * 32 + 46 * 512) + "/" +
                  std::to_string(15 * 2048 + 53 * 32 + 0) +
                  " control=^AINTL 2:240/1 2:240/500^AFMPT 1^AMSGID: 2:240/500.1 22b3dd00 "
                  "body=get a.zip\\r"});
}

// The text of a tossed request without a body.
constexpr const char *kControlLinesOnly =
    "\x01INTL 2:240/1 2:240/500\r\x01"
    "FMPT 1\r";

TEST_F(RunTest, AnEmptyBodyIsHandedOverAsEmptyText) {
    setDisposition(6);
    StoredMessage request = tossedMessage();
    request.text = kControlLinesOnly;
    put(2, request);
    ASSERT_EQ(run(), kExitOk);
    const auto handed = traced("netmsg ");
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(handed[0].ends_with(" control=^AINTL 2:240/1 2:240/500^AFMPT 1 body="))
        << handed[0];
}

// An empty body is a request without commands, not a message without text:
// the real plug-in still answers a refused requester.
TEST_F(RunTest, AnEmptyRequestFromARefusedSenderIsDenied) {
    dir_.write("fido/wexpost.prm", "rfc=*@example.com read=c:\\pub drive=c: limit=1m maxlevel=2\n");
    config_.plugin = REAL_PLUGIN;
    config_.drives.add('c', dir_.path() / "fido");
    config_.pluginLines = {{"WexPost", "Permission", "c:\\wexpost.prm"}};
    StoredMessage request = tossedMessage();  // from 2:240/500.1, not in the permission file
    request.toName = "wexpost";
    request.text = kControlLinesOnly;
    put(2, request);
    ASSERT_EQ(run(), kExitOk);
    ASSERT_TRUE(std::filesystem::exists(areaPath() / "3.msg")) << output_ << log();
    const StoredMessage reply = stored(3);
    EXPECT_EQ(reply.toName, "Joe User");
    EXPECT_EQ(reply.subject, "your wexpost request");
    EXPECT_NE(log().find("1 request, 1 answered, 1 reply written"), std::string::npos) << log();
}

TEST_F(RunTest, EachMessageIsHandedOnceAlsoWhenItStaysUnchanged) {
    setDisposition(6);
    put(2, tossedMessage());
    const std::string before = readFile(areaPath() / "2.msg");
    ASSERT_EQ(run(), kExitOk);
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 1u);
    EXPECT_EQ(readFile(areaPath() / "2.msg"), before);
    EXPECT_TRUE(std::filesystem::exists(areaPath() / kHandledRecordName));

    // A new message that takes the number of a deleted one is new.
    std::filesystem::remove(areaPath() / "2.msg");
    StoredMessage other = tossedMessage();
    other.subject = "another request";
    put(2, other);
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 2u);
}

// A message is known by its number and its bytes together: a second request
// with the same bytes is answered, never lost, at the price of answering a
// message again when a maintenance run renumbers it.
TEST_F(RunTest, AByteIdenticalCopyUnderAnotherNumberIsAnsweredToo) {
    setDisposition(6);  // left unchanged: only the record keeps them from new answers
    put(2, tossedMessage());
    std::filesystem::copy_file(areaPath() / "2.msg", areaPath() / "3.msg");
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(areaPath() / "4.msg"));
    EXPECT_TRUE(std::filesystem::exists(areaPath() / "5.msg"));

    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 2u) << "nothing answered twice";
    EXPECT_FALSE(std::filesystem::exists(areaPath() / "6.msg"));

    std::filesystem::rename(areaPath() / "3.msg", areaPath() / "9.msg");
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 3u) << "the renumbered message is answered again";
}

TEST_F(RunTest, DispositionsAreCarriedOut) {
    struct Case {
        int disposition;
        bool exists;
        std::uint16_t attribute;
    };
    const Case cases[] = {{6, true, 0x0009}, {7, false, 0}, {14, true, 0x000D}};
    for (const Case &c : cases) {
        std::filesystem::remove_all(areaPath());
        std::filesystem::create_directory(areaPath());
        config_.pluginLines.resize(1);
        setDisposition(c.disposition);
        put(2, tossedMessage());
        const std::string before = readFile(areaPath() / "2.msg");
        ASSERT_EQ(run(), kExitOk);
        ASSERT_EQ(std::filesystem::exists(areaPath() / "2.msg"), c.exists) << c.disposition;
        if (c.exists) {
            EXPECT_EQ(stored(2).attribute, c.attribute) << c.disposition;
            std::string expected = before;
            expected[msg::kAttribute] = static_cast<char>(c.attribute);
            EXPECT_EQ(readFile(areaPath() / "2.msg"), expected) << "only the attribute changes";
        }
    }
    EXPECT_NE(log().find("deleted 2.msg"), std::string::npos) << log();
}

TEST_F(RunTest, RepliesAreStoredAddressedBackAndNeverHandedOver) {
    put(2, tossedMessage());
    ASSERT_EQ(run(), kExitOk);
    const StoredMessage reply = stored(3);
    EXPECT_EQ(reply.fromName, "robot");
    EXPECT_EQ(reply.toName, "Joe User");
    EXPECT_EQ(reply.subject, "re: files");
    EXPECT_EQ(reply.attribute, 0x0101);
    EXPECT_EQ(reply.dateText, "16 Dec 26  04:05:06");
    EXPECT_EQ(reply.text,
              "\x01INTL 2:240/500 2:240/1\r\x01TOPT 1\r\x01PID: scripted\r"
              "\x01MSGID: 1:2/3.4 0000abcd\recho\rget a.zip\r");

    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(areaPath() / "4.msg"));
}

TEST_F(RunTest, AFileAttachReplyNamesTheMappedFile) {
    const auto file = dir_.write("fido/pub/a.zip", "zip");
    config_.drives.add('c', dir_.path() / "fido");
    config_.pluginLines.push_back({"WexPost", "attach", "c:\\pub\\a.zip"});
    put(2, tossedMessage());
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(stored(4).subject, file.string());
    EXPECT_EQ(stored(4).attribute, 0x0311);
}

TEST_F(RunTest, ADamagedMessageIsLoggedAndSkippedNeverDeleted) {
    setDisposition(7);
    const std::string whole = encodeMessage(tossedMessage());
    dir_.write("netmail/2.msg", whole.substr(0, 100));
    dir_.write("netmail/3.msg", whole.substr(0, whole.size() - 1));
    put(4, tossedMessage());
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 1u);
    EXPECT_EQ(readFile(areaPath() / "2.msg"), whole.substr(0, 100));
    EXPECT_EQ(readFile(areaPath() / "3.msg"), whole.substr(0, whole.size() - 1));
    EXPECT_FALSE(std::filesystem::exists(areaPath() / "4.msg"));
    EXPECT_NE(log().find("! "), std::string::npos);
    EXPECT_NE(log().find("2.msg skipped: shorter than its header"), std::string::npos) << log();
    EXPECT_NE(log().find("3.msg skipped: text without its terminating NUL"), std::string::npos);
    EXPECT_NE(errors_.find("2 damaged messages skipped"), std::string::npos) << errors_;
}

// Whatever the area holds besides its own regular files is never read or
// written through, whichever disposition the plug-in gives: a link to a
// request mail outside the area, a link to a directory, a FIFO, a directory
// named like a message. Each is skipped with a log line and answered never;
// the request beside it is answered.
TEST_F(RunTest, OnlyRegularFilesOfTheAreaAreHandled) {
    namespace fs = std::filesystem;
    const std::string request = encodeMessage(tossedMessage());
    const fs::path outside = dir_.write("outside/2.msg", request);
    fs::create_directory(dir_.path() / "outside/directory");
    struct Case {
        const char *name;
        std::function<void(const fs::path &)> make;
        fs::file_type left;
    };
    const Case cases[] = {
        {"a link to a request outside",
         [&](const fs::path &at) { fs::create_symlink(outside, at); }, fs::file_type::symlink},
        {"a link to a directory",
         [&](const fs::path &at) { fs::create_directory_symlink(outside.parent_path(), at); },
         fs::file_type::symlink},
        {"a FIFO", [](const fs::path &at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         fs::file_type::fifo},
        {"a directory", [](const fs::path &at) { fs::create_directory(at); },
         fs::file_type::directory},
    };
    for (const int disposition : {14, 7}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", disposition " + std::to_string(disposition));
            fs::remove_all(areaPath());
            fs::create_directory(areaPath());
            fs::remove(dir_.path() / "trace");
            fs::remove(dir_.path() / "wexpost.log");
            config_.pluginLines.resize(1);
            setDisposition(disposition);
            put(2, tossedMessage());
            c.make(areaPath() / "5.msg");

            ASSERT_EQ(run(), kExitOk);
            EXPECT_EQ(readFile(outside), request) << "the file outside is left as it was";
            EXPECT_EQ(fs::symlink_status(areaPath() / "5.msg").type(), c.left);
            EXPECT_NE(log().find("! "), std::string::npos);
            EXPECT_NE(log().find(" WEXP  5.msg skipped: not a regular file"), std::string::npos)
                << log();
            EXPECT_EQ(traced("netmsg ").size(), 1u) << "only the request beside it is handed over";
            EXPECT_EQ(stored(6).subject, "re: files") << "the request beside it is answered";
            EXPECT_FALSE(fs::exists(areaPath() / "7.msg")) << "and nothing else";
            if (disposition == 7)
                EXPECT_FALSE(fs::exists(areaPath() / "2.msg"));
            else
                EXPECT_EQ(stored(2).attribute, 0x000D);
        }
    }
}

// A link put in place of a request while it is handled is not written or
// deleted through: the disposition acts only on the file that was checked.
TEST_F(RunTest, ALinkSwappedInWhileARequestIsHandledIsNotActedThrough) {
    namespace fs = std::filesystem;
    const std::string request = encodeMessage(tossedMessage());
    const fs::path outside = dir_.write("outside/2.msg", request);
    for (const int disposition : {14, 7}) {
        SCOPED_TRACE("disposition " + std::to_string(disposition));
        fs::remove_all(areaPath());
        fs::create_directory(areaPath());
        const fs::path link = dir_.path() / "link";
        fs::remove(link);
        fs::create_symlink(outside, link);
        config_.pluginLines.resize(1);
        setDisposition(disposition);
        config_.pluginLines.push_back(
            {"WexPost", "replace", link.string(), (areaPath() / "2.msg").string()});
        put(2, tossedMessage());

        ASSERT_EQ(run(), kExitOk);
        EXPECT_EQ(readFile(outside), request) << "the file outside is left as it was";
        EXPECT_TRUE(fs::is_symlink(areaPath() / "2.msg")) << "the link is left too";
        EXPECT_NE(log().find("2.msg: not a regular file but a symbolic link"), std::string::npos)
            << log();
    }
}

TEST_F(RunTest, PluginLogLinesGoToTheLog) {
    put(2, tossedMessage());
    ASSERT_EQ(run(), kExitOk);
    EXPECT_NE(log().find(" WEXP  scripted - request\n"), std::string::npos) << log();
}

TEST_F(RunTest, ARunThatCannotBeDoneFailsWithAReason) {
    struct Case {
        const char *name;
        std::function<void(HostConfig &)> change;
        int status;
    };
    const Case cases[] = {
        {"no address", [](HostConfig &c) { c.addresses.clear(); }, kExitFailure},
        {"no plug-in", [&](HostConfig &c) { c.plugin = dir_.path() / "none.so"; }, kExitFailure},
        {"no area", [&](HostConfig &c) { c.netmailArea = dir_.path() / "none"; }, kExitFailure},
        {"busy tosser", [&](HostConfig &c) { c.busyFile = dir_.write("crashmail.prefs.busy", ""); },
         kExitBusy},
    };
    for (const Case &c : cases) {
        HostConfig saved = config_;
        c.change(config_);
        EXPECT_EQ(run(), c.status) << c.name;
        EXPECT_NE(errors_.find("wexpost: "), std::string::npos) << c.name;
        config_ = saved;
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "crashmail.prefs.busy"));
}

TEST_F(RunTest, ASecondRunOnTheAreaIsRefused) {
    put(2, tossedMessage());
    const auto held = AreaLock::acquire(areaPath(), Waiting::No);
    ASSERT_TRUE(held);
    EXPECT_EQ(run(), kExitBusy);
    EXPECT_NE(errors_.find("another run works on"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "trace"));
}

TEST_F(RunTest, TheTossersBusyFileIsHeldDuringTheRun) {
    config_.busyFile = dir_.path() / "crashmail.prefs.busy";
    config_.pluginLines.push_back({"WexPost", "probe", config_.busyFile.string()});
    put(2, tossedMessage());
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("probe "), std::vector<std::string>{"probe exists"});
    EXPECT_FALSE(std::filesystem::exists(config_.busyFile)) << "removed after the run";
}

// A reply that cannot be written (here an attach naming no file) leaves the
// whole request as it was: none of its replies appears, it is not marked or
// recorded, and the reason is on standard error. Once the cause is gone, a
// later run answers it, once.
TEST_F(RunTest, ARequestThatCannotBeAnsweredWholeIsLeftForALaterRun) {
    const auto file = dir_.path() / "fido/pub/a.zip";
    std::filesystem::create_directories(dir_.path() / "fido");  // the drive, without the file
    config_.drives.add('c', dir_.path() / "fido");
    config_.pluginLines.push_back({"WexPost", "attach", "c:\\pub\\a.zip"});
    put(2, tossedMessage());
    const std::string before = readFile(areaPath() / "2.msg");
    ASSERT_EQ(run(), kExitOk);
    const std::string &error = errors_;
    EXPECT_NE(error.find("wexpost: 2.msg left for a later run: "), std::string::npos) << error;
    EXPECT_EQ(NetmailArea(areaPath()).messageNumbers()->size(), 1u) << "no reply visible";
    EXPECT_EQ(readFile(areaPath() / "2.msg"), before) << "not marked";
    EXPECT_NE(log().find("! "), std::string::npos);
    EXPECT_NE(errors_.find("0 requests, 0 answered, 0 replies written, 1 reply not written, "
                           "1 request left for a later run"),
              std::string::npos)
        << errors_;

    dir_.write("fido/pub/a.zip", "zip");
    ASSERT_EQ(run(), kExitOk);
    EXPECT_NE(log().find("1 request, 1 answered, 2 replies written"), std::string::npos) << log();
    EXPECT_EQ(stored(3).subject, "re: files");
    EXPECT_EQ(stored(4).subject, file.string());
    EXPECT_EQ(stored(2).attribute, 0x000D);
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 2u) << "answered once";
}

// The request answered must still be the message there when its disposition
// is carried out; one that took its place meanwhile is new, left for the
// next run, and answered then.
TEST_F(RunTest, AMessageReplacedWhileItIsHandledIsLeftForTheNextRun) {
    StoredMessage second = tossedMessage();
    second.subject = "the second";
    const auto replacement = dir_.write("replacement.msg", encodeMessage(second));
    config_.pluginLines.push_back(
        {"WexPost", "replace", replacement.string(), (areaPath() / "2.msg").string()});
    put(2, tossedMessage());
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(stored(3).subject, "re: files") << "the first is answered";
    EXPECT_EQ(stored(2).subject, "the second");
    EXPECT_EQ(stored(2).attribute, 0x0009) << "the second is not marked";
    EXPECT_NE(log().find("2.msg changed while it was handled: left for the next run"),
              std::string::npos)
        << log();

    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(stored(4).subject, "re: the second");
    EXPECT_EQ(stored(2).attribute, 0x000D);
    EXPECT_EQ(traced("netmsg ").size(), 2u);
}

// A message for this system above MaxMessageSize is logged once and never
// read; a run with a larger bound hands it over.
TEST_F(RunTest, AMessageTooLargeIsLoggedOnceAndSkipped) {
    config_.maxMessageSize = 1024;
    StoredMessage large = tossedMessage();
    large.text += std::string(2000, 'x') + "\r";
    put(2, large);
    put(3, tossedMessage());
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 1u);
    EXPECT_NE(errors_.find("1 message too large skipped"), std::string::npos) << errors_;
    const std::string line =
        "2.msg skipped: " + std::to_string(std::filesystem::file_size(areaPath() / "2.msg")) +
        " bytes, more than MaxMessageSize (1024)";
    EXPECT_NE(log().find(line), std::string::npos) << log();

    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(errors_.find("too large"), std::string::npos) << errors_;
    EXPECT_EQ(log().find(line), log().rfind(line)) << "logged once";

    config_.maxMessageSize = 4096;
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 2u);
}

// A message whose header shows it is not for this system (another node, or
// received, or local) is not read further: damage in its text is none of the
// robot's business.
TEST_F(RunTest, MailForOthersIsPassedByOnItsHeader) {
    setDisposition(6);
    const std::string transit = encodeMessage(addressedTo("robot", {2, 240, 2, 0}));
    dir_.write("netmail/2.msg", transit.substr(0, transit.size() - 1));  // no NUL
    const std::string received = encodeMessage(addressedTo("robot", {2, 240, 1, 0}, 0x000D));
    dir_.write("netmail/3.msg", received.substr(0, received.size() - 1));
    ASSERT_EQ(run(), kExitOk);
    EXPECT_TRUE(traced("netmsg ").empty());
    EXPECT_EQ(log().find("skipped"), std::string::npos) << log();
    // Nothing was handed over or went wrong: the run was idle and wrote no line.
    EXPECT_EQ(log().find(" WEXP  "), std::string::npos) << log();
}

TEST_F(RunTest, ADamagedRecordLineIsLoggedAndSkipped) {
    setDisposition(6);
    put(2, tossedMessage());
    ASSERT_EQ(run(), kExitOk);
    const auto record = areaPath() / kHandledRecordName;
    dir_.write("netmail/" + std::string(kHandledRecordName), readFile(record) + "garbage\n7 00");
    ASSERT_EQ(run(), kExitOk);
    EXPECT_EQ(traced("netmsg ").size(), 1u) << "the good line still counts";
    EXPECT_NE(log().find(record.string() + ":3: not a record of a handled message; skipped"),
              std::string::npos)
        << log();
    EXPECT_NE(log().find(record.string() + ":4: not a record of a handled message; skipped"),
              std::string::npos);
}

// What a run that died leaves, and the temporary files of older versions,
// are cleared by the next run before it hands anything over.
TEST_F(RunTest, ARunClearsWhatEarlierRunsLeft) {
    put(2, tossedMessage());
    dir_.write("netmail/.wexpost-1-0.tmp", "an old version's temporary file");
    dir_.write("netmail/wexpost.handled.tmp1", "and another");
    dir_.write("netmail/.wexpost/tmp.Ab12Cd", "a temporary file of this version");
    dir_.write("netmail/.wexpost/stage/batch.Xy12Ab/2-0123456789abcdef.1",
               "a reply without a marker");
    ASSERT_EQ(run(), kExitOk);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(areaPath()))
        names.push_back(entry.path().lexically_relative(areaPath()).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".wexpost", ".wexpost/stage", "2.msg", "3.msg",
                                               kHandledRecordName, kSerialStateName}));
    EXPECT_NE(log().find("discarded the replies to 2.msg that a run had not finished"),
              std::string::npos)
        << log();
}

// The work directory decides where the robot writes: one that another user
// could change stops the run before anything is answered, as ssh refuses a
// loose key file; made the user's alone again, the run goes on.
TEST_F(RunTest, ALooseWorkDirectoryStopsTheRunBeforeAnythingIsAnswered) {
    struct Case {
        const char *name;
        const char *directory;
        std::function<void(const std::filesystem::path &)> loosen;
        const char *why;
    };
    std::vector<Case> cases = {
        {"writable by everyone", ".wexpost",
         [](const std::filesystem::path &path) { ASSERT_EQ(::chmod(path.c_str(), 0777), 0); },
         "is writable by group or others (mode 0777)"},
        {"stage writable by the group", ".wexpost/stage",
         [](const std::filesystem::path &path) { ASSERT_EQ(::chmod(path.c_str(), 0775), 0); },
         "is writable by group or others (mode 0775)"},
    };
    if (::geteuid() == 0)
        cases.push_back({"owned by another user", ".wexpost",
                         [](const std::filesystem::path &path) {
                             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                         },
                         "is owned by uid 65534, not by this user (uid 0)"});
    setDisposition(14);
    for (const Case &c : cases) {
        std::filesystem::remove_all(areaPath());
        std::filesystem::create_directories(areaPath() / ".wexpost" / "stage");
        std::filesystem::remove(dir_.path() / "trace");
        put(2, tossedMessage());
        const std::filesystem::path loose = areaPath() / c.directory;
        c.loosen(loose);
        ASSERT_EQ(run(), kExitFailure) << c.name;
        const std::string said = "the work directory " + loose.string() + " " + c.why;
        EXPECT_NE(errors_.find("wexpost: " + said), std::string::npos) << c.name << ": " << errors_;
        EXPECT_EQ(errorLines(said), 1) << c.name << ": " << log();
        EXPECT_TRUE(traced("netmsg ").empty()) << c.name << ": nothing handed over";
        EXPECT_EQ(stored(2).attribute, 0x0009) << c.name << ": the request is left as it was";

        ASSERT_EQ(::chown(loose.c_str(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(loose.c_str(), 0700), 0);
        ASSERT_EQ(run(), kExitOk) << c.name << ": " << errors_;
        EXPECT_EQ(traced("netmsg ").size(), 1u) << c.name;
    }
}

// What the work directory holds cannot make the run write elsewhere, even
// where the directory was loose once: a waiting-flow file naming a file to
// append to, a forged commit marker listing a file no request attached. Each
// line is logged with the error mark and dropped; nothing is written.
TEST_F(RunTest, TheWorkFilesCannotMakeTheRunListAFileOrWriteElsewhere) {
    config_.outbound = dir_.path() / "outbound";
    const auto victim = dir_.write("victim.txt", "the victim's own text\n");
    const auto secret = dir_.write("secret.txt", "not to be sent\n");
    const auto attack = dir_.write("attack.txt", victim.string() + "\n" + secret.string() + "\n");
    struct stat passwd {};
    ASSERT_EQ(::stat("/etc/passwd", &passwd), 0);
    // In this program's own form, for a file no request attached: its
    // identity cannot be the one recorded.
    const std::string forgedLine = "2:240/5.0 h " + std::to_string(passwd.st_dev) + " " +
                                   std::to_string(passwd.st_ino + 1) + " " +
                                   std::to_string(passwd.st_size) + "\t/etc/passwd";
    const std::string work = "netmail/.wexpost/";
    dir_.write(work + "flow/x", victim.string() + "\n" + secret.string() + "\n");
    dir_.write(work + "flow/y", forgedLine + "\n");
    std::filesystem::create_symlink(attack, areaPath() / ".wexpost/flow/z");
    dir_.write(work + "stage/batch.Forged/commit",
               "wexpost commit\nrequest 2 0000000000000001 0 0 0\nflow " +
                   (dir_.path() / "outbound/00f00005.hlo").string() + "\t/etc/passwd\nflow " +
                   forgedLine + "\nend\n");

    ASSERT_EQ(run(), kExitOk) << errors_;
    EXPECT_EQ(readFile(victim), "the victim's own text\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "victim.bsy"));
    EXPECT_EQ(readFile(attack), victim.string() + "\n" + secret.string() + "\n");
    if (std::filesystem::exists(config_.outbound))
        for (const auto &entry : std::filesystem::recursive_directory_iterator(config_.outbound))
            ADD_FAILURE() << entry.path() << " written: " << readFile(entry.path());
    EXPECT_TRUE(std::filesystem::is_empty(areaPath() / ".wexpost/flow"));
    const std::string flow = (areaPath() / ".wexpost/flow/").string();
    const std::string marker = (areaPath() / ".wexpost/stage/batch.Forged/commit").string();
    const struct {
        std::string line;
        int times;
    } dropped[] = {
        {flow + "x:1: not a flow line as this program writes it: dropped", 1},
        {flow + "x:2: not a flow line as this program writes it: dropped", 1},
        {flow + "z dropped: not a regular file but a symbolic link", 1},
        {marker + ":3: not a flow line as this program writes it: dropped", 1},
        // flow/y and the marker's line 4
        {"/etc/passwd not listed in " + (config_.outbound / "00f00005.hlo").string() +
             ": it is no longer the file that was attached",
         2},
    };
    for (const auto &d : dropped) EXPECT_EQ(errorLines(d.line), d.times) << d.line << "\n" << log();
    EXPECT_EQ(errorLines(""), 6) << log();
}

// Busy flags that killed runs of ours left in the outbound are removed by
// the next run, whether or not it writes to their nodes: the mailer would
// take those nodes as busy until then. The mailer's flags stay.
TEST_F(RunTest, BusyFlagsOfDeadRunsGoEvenWithoutALineForTheirNode) {
    config_.outbound = dir_.path() / "outbound";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    BusyOwner dead = thisProcess();
    dead.pid = child;
    for (const char *flag : {"outbound/00f00005.bsy", "outbound/00f001f4.pnt/00000003.bsy",
                             "outbound.001/006400c8.bsy"})
        dir_.write(flag, formatBusyOwner(dead));
    dir_.write("outbound/00f00006.bsy", "binkd\n");
    dir_.write("outbound/00f00007.bsy", "");

    ASSERT_EQ(run(), kExitOk) << errors_;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "outbound/00f00005.bsy"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "outbound/00f001f4.pnt/00000003.bsy"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "outbound.001/006400c8.bsy"));
    EXPECT_EQ(readFile(dir_.path() / "outbound/00f00006.bsy"), "binkd\n");
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "outbound/00f00007.bsy"));
    EXPECT_NE(
        log().find("removed the busy file " + (dir_.path() / "outbound/00f00005.bsy").string() +
                   " of run " + std::to_string(child)),
        std::string::npos)
        << log();
}

}  // namespace
}  // namespace wexpost::host
