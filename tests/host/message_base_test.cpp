/*
 * Drives the message base as a plug-in does, through the function pointers of the area it hands
 * out, and checks what ends up on disk. A reply is opened, written in one or two parts and closed;
 * takeStored then gives the numbers of the messages stored, and the tests read those files back.
 * The fixture puts the area and the log in one temporary directory, so a refused reply can be
 * checked by the absent file, the failure count and the log text together.
 */
#include "host/message_base.h"

#include <gtest/gtest.h>

#include "base/fido_address.h"
#include "host/host_test_support.h"
#include "host/message_text.h"

namespace wexpost::host {
namespace {

using testing::replyHeader;
using testing::TempDir;

// A plug-in's way through the area operations: open, first write, append,
// close.
class MessageBaseTest : public ::testing::Test {
protected:
    MessageBaseTest() : log_(std::move(*HostLog::open(dir_.path() / "log"))) {}

    // Part 0 carries the header, the control text and the announced total; part 1 brings only more
    // text, with zero lengths. The control length counts its closing NUL, and the total is both
    // parts plus the control text plus 2: "text" alone is announced as 6.
    void writeReply(MessageBase &base, MessageHeader header, const std::string &first,
                    const std::string &rest, const std::string &control) {
        AreaOperations *operations = base.area()->operations;
        MessageHandle *handle = operations->OpenMessage(base.area(), 0, 0);
        ASSERT_NE(handle, nullptr);
        // Write and close go through the area the handle names, not through the one that open was
        // called on.
        AreaOperations *own = handle->area->operations;
        own->WriteMessage(
            handle, 0, &header, first.c_str(), static_cast<std::uint32_t>(first.size()),
            static_cast<std::uint32_t>(first.size() + rest.size() + control.size() + 2),
            static_cast<std::uint32_t>(control.size() + 1), control.c_str());
        if (!rest.empty())
            own->WriteMessage(handle, 1, &header, rest.c_str(),
                              static_cast<std::uint32_t>(rest.size()), 0, 0, nullptr);
        own->CloseMessage(handle);
    }

    StoredMessage stored(std::uint32_t number) {
        return testing::readStored(area_.messagePath(number));
    }

    std::string logText() { return testing::readFile(dir_.path() / "log"); }

    // Members are initialised in this order, and both the area and the log take their path from
    // dir_, so dir_ must stay first.
    TempDir dir_;
    NetmailArea area_{dir_.path()};
    HostLog log_;
};

TEST_F(MessageBaseTest, AReplyBecomesAStoredMessageWithEveryField) {
    MessageBase base(area_, log_);
    writeReply(base, replyHeader(0x0181, "your status request"), "TO: joe@example.com\r\r",
               "body line\r--- WexPost 1.10b",
               "\x01PID: WexPost 1.10b\x01MSGID: 2:240/1.0 0000abcd");
    // Numbering starts at 2 in an empty area. takeStored also forgets what it returns, so a second
    // call gives an empty list.
    EXPECT_EQ(base.takeStored(), std::vector<std::uint32_t>{2});
    EXPECT_TRUE(base.takeStored().empty());

    const StoredMessage message = stored(2);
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
    // INTL names the destination before the origin, both without their points. The destination's
    // point 3 gets a TOPT line, while the origin's point 0 adds none. Each \x01 in the control
    // text starts a line of its own, closed with \r, and the two text parts follow with nothing
    // put between them.
    EXPECT_EQ(message.text,
              "\x01INTL 1:100/200 2:240/1\r\x01TOPT 3\r\x01PID: WexPost 1.10b\r"
              "\x01MSGID: 2:240/1.0 0000abcd\rTO: joe@example.com\r\rbody line\r--- WexPost 1.10b");
    EXPECT_NE(logText().find("wrote 2.msg to Joe User, 1:100/200.3: your status request"),
              std::string::npos);
}

TEST_F(MessageBaseTest, HighBitsOfTheAttributeWordAndAnUnsetDateAreNotStored) {
    MessageBase base(area_, log_);
    // Only the low 16 bits fit the stored word: 0xABCD0101 becomes 0x0101.
    MessageHeader header = replyHeader(0xABCD0101, "x");
    header.written = {};
    writeReply(base, header, "text", "", "");
    const StoredMessage message = stored(2);
    EXPECT_EQ(message.attribute, 0x0101);
    // The clock's value cannot be predicted, so only the length is compared: "16 Dec 26  15:53:02"
    // has 19 characters.
    EXPECT_EQ(message.dateText.size(), 19u) << "the current time stands in";
    EXPECT_EQ(splitText(message.text).control,
              (std::vector<std::string>{"INTL 1:100/200 2:240/1", "TOPT 3"}));
}

TEST_F(MessageBaseTest, AFileAttachNamesTheFilesRealPath) {
    const auto file = dir_.write("files/pub/manual.txt", "manual");
    DriveTable drives;
    // Drive c stands for the files directory. The rest of the subject differs from the disk in its
    // slashes and its case, yet PUB\Manual.txt must be found as pub/manual.txt and stored under
    // the real spelling.
    drives.add('c', dir_.path() / "files");
    MessageBase base(area_, log_, drives);
    writeReply(base, replyHeader(0x0311, "c:\\PUB\\Manual.txt"), "\r--- WexPost 1.10b", "", "");
    ASSERT_EQ(base.takeStored().size(), 1u);
    EXPECT_EQ(stored(2).subject, file.string());
    EXPECT_EQ(stored(2).attribute, 0x0311);
}

TEST_F(MessageBaseTest, AnAttachThatCannotStandInTheSubjectIsLoggedAndNotWritten) {
    struct Case {
        const char *name;
        std::string subject;
        const char *reason;
    };
    // The name alone has 74 characters, so the path exceeds 71 however short the temporary
    // directory's path is.
    const std::string longName = std::string(70, 'n') + ".zip";
    // These files really exist, so that each is refused for its blank, comma or length and not for
    // being absent.
    dir_.write("with blank/a b.zip", "x");
    dir_.write("with,comma/a.zip", "x");
    dir_.write(longName, "x");
    const Case cases[] = {
        {"a blank", (dir_.path() / "with blank/a b.zip").string(), "holds a blank or a comma"},
        {"a comma", (dir_.path() / "with,comma/a.zip").string(), "holds a blank or a comma"},
        {"too long", (dir_.path() / longName).string(), "longer than 71 characters"},
        {"no file", (dir_.path() / "none.zip").string(), "is not a file"},
        {"unmapped drive", "q:\\pub\\a.zip", "no drive mapping for q:\\pub\\a.zip"},
    };
    for (const Case &c : cases) {
        const auto path = attachPath(c.subject, DriveTable{});
        ASSERT_FALSE(path) << c.name;
        EXPECT_NE(path.error().find(c.reason), std::string::npos) << c.name << ": " << path.error();
    }

    // The same refusal through the plug-in's calls: no number is handed out and no file is made,
    // but the failure is counted and the log says for whom the reply was meant.
    MessageBase base(area_, log_);
    writeReply(base, replyHeader(0x0311, "q:\\pub\\a.zip"), "\r--- WexPost 1.10b", "", "");
    EXPECT_TRUE(base.takeStored().empty());
    EXPECT_EQ(base.failures(), 1);
    EXPECT_FALSE(std::filesystem::exists(area_.messagePath(2)));
    EXPECT_NE(logText().find("! "), std::string::npos);
    EXPECT_NE(logText().find("reply to Joe User, 1:100/200.3 not written: no drive mapping"),
              std::string::npos)
        << logText();
}

TEST_F(MessageBaseTest, OnlyNewMessagesOpenAndCallsOutOfOrderAreRefused) {
    MessageBase base(area_, log_);
    AreaOperations *operations = base.area()->operations;
    // Only 0, 0 opens a handle, since it asks for a new message; any other value tried here gives
    // null.
    EXPECT_EQ(operations->OpenMessage(base.area(), 1, 0), nullptr);
    EXPECT_EQ(operations->OpenMessage(base.area(), 0, 5), nullptr);

    MessageHeader header = replyHeader(0x0101, "x");
    MessageHandle *handle = operations->OpenMessage(base.area(), 0, 0);
    ASSERT_NE(handle, nullptr);
    // Part 1 before part 0 is refused, but the handle stays usable and the right part 0 still
    // succeeds. A repeated part 0 is refused as well and does not spoil the message, which close
    // stores once.
    EXPECT_EQ(operations->WriteMessage(handle, 1, &header, "late", 4, 0, 0, nullptr), -1);
    EXPECT_EQ(operations->WriteMessage(handle, 0, &header, "text", 4, 6, 1, ""), 0);
    EXPECT_EQ(operations->WriteMessage(handle, 0, &header, "again", 5, 7, 1, ""), -1);
    EXPECT_EQ(operations->CloseMessage(handle), 0);
    EXPECT_EQ(base.takeStored().size(), 1u);

    // Opened and closed without a write: nothing is stored.
    handle = operations->OpenMessage(base.area(), 0, 0);
    ASSERT_NE(handle, nullptr);
    operations->CloseMessage(handle);
    EXPECT_TRUE(base.takeStored().empty());
}

TEST_F(MessageBaseTest, AnAreaThatCannotTakeFilesRefusesToOpen) {
    // Naming a directory that does not exist is no error yet; the refusal comes when a message is
    // opened.
    const NetmailArea missing(dir_.path() / "missing");
    MessageBase base(missing, log_);
    EXPECT_EQ(base.area()->operations->OpenMessage(base.area(), 0, 0), nullptr);
}

}  // namespace
}  // namespace wexpost::host
