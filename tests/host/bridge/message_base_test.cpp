/*
 * Plays the plug-in's part against MessageBase and looks at what the host makes of it. Between
 * beginRequest and endRequest each reply goes through the operations table: OpenMessage gives a
 * handle, a first WriteMessage brings header, text and control lines, later ones append text, and
 * CloseMessage finishes the reply. Finished replies lie in the staging area, not in the netmail
 * directory, and endRequest sums the request up in an Outcome with its replies, quota charges,
 * flow lines or reason for failure. A request stands or falls as a whole, so one lost reply also
 * takes back those staged before it. The fixture's directory, staging area and log are where the
 * tests look for the results.
 */
#include "host/bridge/message_base.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/fido_address.h"
#include "host/area/message_text.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::replyHeader;
using testing::TempDir;

// A plug-in's way through the area operations: open, first write, append,
// close.
class MessageBaseTest : public ::testing::Test {
protected:
    MessageBaseTest() : log_(std::move(*HostLog::open(dir_.path() / "log"))) {}

    // Sends one reply the way a plug-in does: the first write carries the header, the first piece
    // of text and the control lines, and a second write follows only when there is more text. The
    // header is taken by value because WriteMessage gets a pointer it could write through.
    void writeReply(MessageBase &base, MessageHeader header, const std::string &first,
                    const std::string &rest, const std::string &control) {
        AreaOperations *operations = base.area()->operations;
        MessageHandle *handle = operations->OpenMessage(base.area(), 0, 0);
        ASSERT_NE(handle, nullptr);
        // The later calls go through the area found in the handle, as a plug-in would reach them,
        // so this also checks that the handle carries a usable area.
        AreaOperations *own = handle->area->operations;
        // The length announced covers both pieces of text and the control lines plus 2, and the
        // control length counts its NUL. A text of 4 bytes without control lines gives 6 and 1,
        // the numbers the direct calls further down use.
        own->WriteMessage(
            handle, 0, &header, first.c_str(), static_cast<std::uint32_t>(first.size()),
            static_cast<std::uint32_t>(first.size() + rest.size() + control.size() + 2),
            static_cast<std::uint32_t>(control.size() + 1), control.c_str());
        if (!rest.empty())
            own->WriteMessage(handle, 1, &header, rest.c_str(),
                              static_cast<std::uint32_t>(rest.size()), 0, 0, nullptr);
        own->CloseMessage(handle);
    }

    // The request's n-th reply as staged.
    StoredMessage staged(std::uint32_t reply) {
        return testing::readStored(staging_.replyPath(staging_.batch(), request_, reply));
    }

    std::string logText() { return testing::readFile(dir_.path() / "log"); }

    // Members are built in this order, and staging_ and log_ take their paths from dir_, so dir_
    // has to stay first. It is also destroyed last, after the log.
    TempDir dir_;
    StagingArea staging_{dir_.path()};
    HostLog log_;
    // Both numbers show in the staged file's name: 7, then the second as 16 hex digits with its
    // leading zero, then the number of the reply, which makes 7-0123456789abcdef.1.
    const HandledMessage request_{7, 0x0123456789abcdefull};
};

TEST_F(MessageBaseTest, AReplyBecomesAStoredMessageWithEveryField) {
    MessageBase base(staging_, log_);
    base.beginRequest(request_);
    // The control lines come as one string, each begun by \x01 and with no CR between them. The
    // stored text must have them as separate lines, each ended by a CR.
    writeReply(base, replyHeader(0x0181, "your status request"), "TO: joe@example.com\r\r",
               "body line\r--- WexPost 1.10b",
               "\x01PID: WexPost 1.10b\x01MSGID: 2:240/1.0 0000abcd");
    const MessageBase::Outcome outcome = base.endRequest();
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.replies, 1u);
    // The serial is the last word of the MSGID line, 0000abcd, read as hex.
    EXPECT_EQ(outcome.lastSerial, 0xabcdu);  // read back, so the run knows the serials used
    EXPECT_EQ(outcome.bytes,
              std::filesystem::file_size(staging_.replyPath(staging_.batch(), request_, 1)));
    EXPECT_EQ(staging_.replyPath(staging_.batch(), request_, 1).filename(), "7-0123456789abcdef.1");

    const StoredMessage message = staged(1);
    EXPECT_EQ(message.fromName, "WexPost");
    EXPECT_EQ(message.toName, "Joe User");
    EXPECT_EQ(message.subject, "your status request");
    EXPECT_EQ(message.dateText, "16 Dec 26  15:53:02");
    EXPECT_EQ(message.attribute, 0x0181);
    EXPECT_EQ(
        formatAddress({message.origZone, message.origNet, message.origNode, message.origPoint}),
        "2:240/1.0");
    EXPECT_EQ(
        formatAddress({message.destZone, message.destNet, message.destNode, message.destPoint}),
        "1:100/200.3");
    // The host's own lines come first, then the plug-in's, then the text. INTL carries no points,
    // so the receiver's point 3 needs a TOPT line, while the sender's point 0 gets none.
    EXPECT_EQ(message.text,
              "\x01INTL 1:100/200 2:240/1\r\x01TOPT 3\r\x01PID: WexPost 1.10b\r"
              "\x01MSGID: 2:240/1.0 0000abcd\rTO: joe@example.com\r\rbody line\r--- WexPost "
              "1.10b\r");  // the tear line ended by a CR, which the plug-in leaves out
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "2.msg")) << "visible only once committed";
}

// Every reply of a request is staged, numbered in the order closed; a request
// without replies stages nothing.
TEST_F(MessageBaseTest, TheRepliesOfARequestAreStagedInOrder) {
    MessageBase base(staging_, log_);
    base.beginRequest(request_);
    writeReply(base, replyHeader(0x0101, "part 1/2"), "first", "", "");
    writeReply(base, replyHeader(0x0101, "part 2/2"), "second", "", "");
    const MessageBase::Outcome first = base.endRequest();
    EXPECT_EQ(first.replies, 2u);
    EXPECT_EQ(staged(1).subject, "part 1/2");
    EXPECT_EQ(staged(2).subject, "part 2/2");

    // The same base serves one request after another; the count must start again at 0 and not
    // carry the two replies over.
    base.beginRequest({8, 1});
    const MessageBase::Outcome none = base.endRequest();
    EXPECT_EQ(none.replies, 0u) << "a request without replies stages nothing";
    EXPECT_FALSE(none.failed);
    // The first request is still listed, so beginning and ending another one leaves finished
    // replies in the batch alone.
    EXPECT_EQ(staging_.stagedRequests(staging_.batch()), std::vector<HandledMessage>{request_});
}

// The plug-in's daily quota charges are the host's alone: taken out of the
// stored replies; per key the largest of a request's replies counts (each
// carries what the mail used so far), and a failed request counts nothing.
TEST_F(MessageBaseTest, ChargesAreStrippedAndTheLargestOfARequestKept) {
    MessageBase base(staging_, log_);
    // A charge line holds the day, the kind (r for a reply address, g for a gateway), the key and
    // two numbers. The strings stop before the numbers, so each reply can add its own: "1 500"
    // becomes {1, 500}.
    const std::string joe = "\x01WEXPOST-CHARGE: 20261217 r joe@example.com ";
    const std::string gate = "\x01WEXPOST-CHARGE: 20261217 g 2:240/99.0 ";
    base.beginRequest(request_);
    writeReply(base, replyHeader(0x0101, "part 1/2"), "first", "",
               "\x01PID: WexPost 1.10b" + joe + "1 500" + gate + "1 500");
    writeReply(base, replyHeader(0x0101, "part 2/2"), "second", "", joe + "1 500" + gate + "1 500");
    // The last reply states less than the two before it and adds a line that cannot be read. The
    // smaller figure must not replace the larger, and the damaged line must not fail the request.
    writeReply(base, replyHeader(0x0101, "Daily quota exceeded!"), "third", "",
               joe + "1 300" + "\x01WEXPOST-CHARGE: damaged");
    const MessageBase::Outcome outcome = base.endRequest();
    EXPECT_FALSE(outcome.failed);
    // For joe the replies say 1 500, 1 500 and 1 300. The result is {1, 500}: neither their sum
    // nor the last value.
    EXPECT_EQ(outcome.charges,
              (std::vector<QuotaCharge>{
                  {20261217, {QuotaKind::ReplyAddress, "joe@example.com"}, {1, 500}},
                  {20261217, {QuotaKind::Gateway, "2:240/99.0"}, {1, 500}}}));
    // The third reply is searched too, so a charge line that could not be read is also kept out of
    // the stored text.
    for (std::uint32_t reply = 1; reply <= 3; ++reply)
        EXPECT_EQ(staged(reply).text.find("WEXPOST-CHARGE"), std::string::npos) << reply;
    EXPECT_NE(logText().find("a daily quota charge of the plug-in cannot be read"),
              std::string::npos);

    base.beginRequest({8, 1});
    writeReply(base, replyHeader(0x0101, "one"), "x", "", joe + "1 10");
    // The handle is dropped on purpose: the reply before it was complete, and its charge of 1 10
    // must vanish all the same because the request fails.
    base.area()->operations->OpenMessage(base.area(), 0, 0);  // left open: the request fails
    const MessageBase::Outcome failed = base.endRequest();
    EXPECT_TRUE(failed.failed);
    EXPECT_TRUE(failed.charges.empty());
}

TEST_F(MessageBaseTest, HighBitsOfTheAttributeWordAndAnUnsetDateAreNotStored) {
    MessageBase base(staging_, log_);
    base.beginRequest(request_);
    // The plug-in's attribute word is wider than the 16 bits of the stored one; of 0xABCD0101 just
    // 0x0101 remains.
    MessageHeader header = replyHeader(0xABCD0101, "x");
    header.written = {};
    writeReply(base, header, "text", "", "");
    EXPECT_EQ(base.endRequest().replies, 1u);
    const StoredMessage message = staged(1);
    EXPECT_EQ(message.attribute, 0x0101);
    // The clock decides the text itself, so only its length is checked: 19 characters, a date
    // field filled up to its NUL.
    EXPECT_EQ(message.dateText.size(), 19u) << "the current time stands in";
    EXPECT_EQ(splitText(message.text).control,
              (std::vector<std::string>{"INTL 1:100/200 2:240/1", "TOPT 3"}));
}

TEST_F(MessageBaseTest, AFileAttachNamesTheFilesRealPath) {
    const auto file = dir_.write("files/pub/manual.txt", "manual");
    DriveTable drives;
    // Drive c stands for the files directory, so c:\PUB\Manual.txt has to be found as
    // files/pub/manual.txt although the case of the letters differs.
    drives.add('c', dir_.path() / "files");
    MessageBase base(staging_, log_, drives);
    base.beginRequest(request_);
    writeReply(base, replyHeader(0x0311, "c:\\PUB\\Manual.txt"), "\r--- WexPost 1.10b", "", "");
    ASSERT_EQ(base.endRequest().replies, 1u);
    // The subject holds the path as it is spelled on disk, not as the plug-in wrote it. This works
    // only while the temporary directory's path leaves room within 71 characters.
    EXPECT_EQ(staged(1).subject, file.string());
    // With no outbound given the tosser still has to send the file, so the attribute word keeps
    // its file-attach bit 0x0010.
    EXPECT_EQ(staged(1).attribute, 0x0311);
}

TEST_F(MessageBaseTest, AnAttachThatCannotStandInTheSubjectIsLoggedAndNotWritten) {
    struct Case {
        const char *name;
        std::string subject;
        const char *reason;
    };
    // 70 letters and the extension make 74 characters, too many for the subject before any
    // directory is added.
    const std::string longName = std::string(70, 'n') + ".zip";
    dir_.write("with blank/a b.zip", "x");
    dir_.write("with,comma/a.zip", "x");
    dir_.write(longName, "x");
    // The first three files do exist, so their refusal comes from the form of the path and not
    // from a missing file.
    const Case cases[] = {
        {"a blank", (dir_.path() / "with blank/a b.zip").string(), "holds a blank or a comma"},
        {"a comma", (dir_.path() / "with,comma/a.zip").string(), "holds a blank or a comma"},
        {"too long", (dir_.path() / longName).string(), "longer than 71 characters"},
        {"no file", (dir_.path() / "none.zip").string(), "is not a file"},
        {"unmapped drive", "q:\\pub\\a.zip", "no drive mapping for q:\\pub\\a.zip"},
    };
    for (const Case &c : cases) {
        // The drive table is empty. Paths of the host itself need no mapping and get as far as the
        // other checks; only the one with a drive letter stops at the mapping.
        const auto path = attachPath(c.subject, DriveTable{});
        ASSERT_FALSE(path) << c.name;
        EXPECT_NE(path.error().find(c.reason), std::string::npos) << c.name << ": " << path.error();
    }

    MessageBase base(staging_, log_);
    base.beginRequest(request_);
    // A good reply goes first, so that there is something staged which the failure of the second
    // must take away again.
    writeReply(base, replyHeader(0x0101, "the status reply"), "text", "", "");
    writeReply(base, replyHeader(0x0311, "q:\\pub\\a.zip"), "\r--- WexPost 1.10b", "", "");
    const MessageBase::Outcome outcome = base.endRequest();
    EXPECT_TRUE(outcome.failed) << "the request cannot be answered whole";
    EXPECT_FALSE(outcome.hitsEveryRequest);
    EXPECT_NE(outcome.reason.find("no drive mapping"), std::string::npos) << outcome.reason;
    EXPECT_EQ(outcome.replies, 0u);
    EXPECT_TRUE(staging_.stagedRequests(staging_.batch()).empty())
        << "the reply before it is removed again";
    // Only the reply that could not be written counts; the good one removed along with it does
    // not.
    EXPECT_EQ(base.failures(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "2.msg"));
    EXPECT_NE(logText().find("! "), std::string::npos);
    EXPECT_NE(logText().find("reply to Joe User, 1:100/200.3 not written: no drive mapping"),
              std::string::npos)
        << logText();
}

// With an outbound the host lists the file for the mailer itself: the
// notice keeps every attribute but the file-attach bit (the tosser would copy
// the file again) and names the file as the tosser would have left it.
TEST_F(MessageBaseTest, WithAnOutboundTheFileGoesIntoTheRequestersFlowFile) {
    // The path has a blank and more than 80 characters, and either would rule it out as a subject.
    // In a flow file it must work.
    const std::string deep = "pub/with blank/" + std::string(80, 'd');
    const auto file = dir_.write("files/" + deep + "/a.zip", "a");
    const auto crash = dir_.write("files/pub/c.zip", "c");
    DriveTable drives;
    drives.add('c', dir_.path() / "files");
    MessageBase base(staging_, log_, drives, Outbound{dir_.path() / "out", 2});
    base.beginRequest(request_);
    std::string dosPath = "c:\\" + deep + "\\a.zip";
    std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
    // The two replies name their file in the two possible ways: here the subject is the bare name
    // and the attach control line has the path, in the next one the subject itself is the path.
    writeReply(base, replyHeader(0x0391, "a.zip"), "\r--- WexPost 1.10b", "",
               "\x01PID: WexPost 1.10b\x01" WEXPOST_ATTACH_CONTROL + dosPath);
    writeReply(base, replyHeader(0x0113, "c:\\pub\\c.zip"), "\r--- WexPost 1.10b", "", "");
    const MessageBase::Outcome outcome = base.endRequest();
    ASSERT_EQ(outcome.replies, 2u) << logText();
    const NetAddress to{1, 100, 200, 3};
    // The letter follows from the attribute word: 0x0391 has the hold bit 0x0200 and gives 'h',
    // 0x0113 has the crash bit 0x0002 and gives 'c'.
    EXPECT_EQ(outcome.flows, (std::vector<FlowLine>{{to, 'h', *identifyFile(file.string())},
                                                    {to, 'c', *identifyFile(crash.string())}}));
    EXPECT_EQ(staged(1).subject, "a.zip");
    // 0x0391 without the file-attach bit 0x0010 is 0x0381; in the same way 0x0113 becomes 0x0103
    // below.
    EXPECT_EQ(staged(1).attribute, 0x0381);
    EXPECT_EQ(splitText(staged(1).text).control,
              (std::vector<std::string>{"INTL 1:100/200 2:240/1", "TOPT 3", "PID: WexPost 1.10b"}))
        << "the attach line is not stored";
    // Of the path in the subject only the file name is left.
    EXPECT_EQ(staged(2).subject, "c.zip");
    EXPECT_EQ(staged(2).attribute, 0x0103);
}

// Without an outbound a path in the attach line still maps; the subject gets
// the real path when it fits, and the request fails when it does not.
TEST_F(MessageBaseTest, WithoutAnOutboundTheAttachLinesPathMustFitTheSubject) {
    const auto file = dir_.write("f/a.zip", "a");
    DriveTable drives;
    drives.add('c', dir_.path() / "f");
    MessageBase base(staging_, log_, drives);
    base.beginRequest(request_);
    // \x01 stands in a literal of its own: a hex escape takes in as many hex digits as follow, and
    // splitting the string ends it for certain.
    writeReply(base, replyHeader(0x0311, "a.zip"), "\r--- WexPost 1.10b", "",
               "\x01" WEXPOST_ATTACH_CONTROL "c:\\a.zip");
    const MessageBase::Outcome outcome = base.endRequest();
    ASSERT_EQ(outcome.replies, 1u) << logText();
    EXPECT_TRUE(outcome.flows.empty());
    // The path from the attach line has replaced the bare a.zip, since the tosser looks for the
    // file under the subject.
    EXPECT_EQ(staged(1).subject, file.string());
    EXPECT_EQ(staged(1).attribute, 0x0311);
    EXPECT_EQ(splitText(staged(1).text).control.size(), 2u) << "INTL and TOPT only";

    // The directory name alone has 80 characters. The file exists and its drive is mapped, so
    // length is the one thing left to refuse.
    dir_.write("f/" + std::string(80, 'x') + "/b.zip", "b");
    const HandledMessage second{8, 1};
    base.beginRequest(second);
    writeReply(base, replyHeader(0x0311, "b.zip"), "\r--- WexPost 1.10b", "",
               "\x01" WEXPOST_ATTACH_CONTROL "c:\\" + std::string(80, 'x') + "\\b.zip");
    const MessageBase::Outcome failed = base.endRequest();
    EXPECT_TRUE(failed.failed);
    EXPECT_NE(failed.reason.find("longer than 71 characters"), std::string::npos) << failed.reason;
}

TEST_F(MessageBaseTest, OnlyNewMessagesOpenAndCallsOutOfOrderAreRefused) {
    MessageBase base(staging_, log_);
    base.beginRequest(request_);
    AreaOperations *operations = base.area()->operations;
    // A value other than 0 in either place gets no handle. Neither refusal spoils the request,
    // since a proper open follows below.
    EXPECT_EQ(operations->OpenMessage(base.area(), 1, 0), nullptr);
    EXPECT_EQ(operations->OpenMessage(base.area(), 0, 5), nullptr);

    MessageHeader header = replyHeader(0x0101, "x");
    MessageHandle *handle = operations->OpenMessage(base.area(), 0, 0);
    ASSERT_NE(handle, nullptr);
    // An append before the first write is refused with -1, yet the handle stays usable: the first
    // write after it succeeds. A second first write is refused as well and leaves the reply as it
    // was.
    EXPECT_EQ(operations->WriteMessage(handle, 1, &header, "late", 4, 0, 0, nullptr), -1);
    EXPECT_EQ(operations->WriteMessage(handle, 0, &header, "text", 4, 6, 1, ""), 0);
    EXPECT_EQ(operations->WriteMessage(handle, 0, &header, "again", 5, 7, 1, ""), -1);
    EXPECT_EQ(operations->CloseMessage(handle), 0);

    // Opened and closed without a write: nothing is stored.
    handle = operations->OpenMessage(base.area(), 0, 0);
    ASSERT_NE(handle, nullptr);
    operations->CloseMessage(handle);
    // Of the two handles opened, only the one that was written counts as a reply.
    EXPECT_EQ(base.endRequest().replies, 1u);
}

// A reply the plug-in could not even open, or left open, leaves the request
// without its whole answer.
TEST_F(MessageBaseTest, ARequestFailsWhenAReplyCannotOpenOrIsLeftOpen) {
    MessageBase base(staging_, log_);
    AreaOperations *operations = base.area()->operations;
    // The area and its operations can be reached before any request begins, but a reply needs a
    // request to belong to, so there is no handle.
    EXPECT_EQ(operations->OpenMessage(base.area(), 0, 0), nullptr) << "outside a request";

    base.beginRequest(request_);
    MessageHeader header = replyHeader(0x0101, "x");
    MessageHandle *handle = operations->OpenMessage(base.area(), 0, 0);
    ASSERT_NE(handle, nullptr);
    // The reply is complete but for its closing. The header has been handed over by now, which is
    // how the log can name the receiver.
    EXPECT_EQ(operations->WriteMessage(handle, 0, &header, "text", 4, 6, 1, ""), 0);
    const MessageBase::Outcome outcome = base.endRequest();
    EXPECT_TRUE(outcome.failed);
    // endRequest gives up the open reply itself, so nothing of it is left over for the next
    // request.
    EXPECT_EQ(base.openReplies(), 0u);
    EXPECT_NE(logText().find("reply to Joe User, 1:100/200.3 not written: it was never closed"),
              std::string::npos)
        << logText();
}

TEST_F(MessageBaseTest, AnAreaThatCannotTakeFilesRefusesToOpen) {
    // Building the staging area on a missing directory goes through; the fault first shows when a
    // reply is opened.
    StagingArea missing(dir_.path() / "missing");
    MessageBase base(missing, log_);
    base.beginRequest(request_);
    EXPECT_EQ(base.area()->operations->OpenMessage(base.area(), 0, 0), nullptr);
    // The plug-in sees only a null handle and may carry on. The host has noted the failure, so the
    // request does not pass for one that simply had no replies.
    const MessageBase::Outcome outcome = base.endRequest();
    EXPECT_TRUE(outcome.failed);
    EXPECT_NE(outcome.reason.find("cannot open a reply"), std::string::npos) << outcome.reason;
}

}  // namespace
}  // namespace wexpost::host
