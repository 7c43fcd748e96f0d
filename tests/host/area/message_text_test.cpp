/*
 * Checks how a stored message's text is taken apart and put together. Lines end in a carriage
 * return, and those led by the byte 0x01 are control lines. splitText parts them from the body,
 * messageAddresses lets them override the header's addresses, and composeText writes them back in
 * front of a body. joinControl and splitControl turn the list into one string and back. The last
 * test closes the circle from composeText through splitText to the same addresses.
 */
#include "host/area/message_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/fido_address.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitText, ControlLinesAnywhereLeaveTheBody) {
    struct Case {
        const char *name;
        std::string text;
        Lines control;
        std::string body;
    };
    // In the CR LF row the line feed before a control line disappears, while one before a text
    // line stays at the head of that line, giving "\nline". A second 0x01 within a line starts a
    // new control line. The body never gains an ending it lacked.
    const Case cases[] = {
        {"kludges on top",
         "\x01INTL 2:1/2 2:3/4\r\x01PID: x\rget a\rhelp\r",
         {"INTL 2:1/2 2:3/4", "PID: x"},
         "get a\rhelp\r"},
        {"Via at the end", "get a\r\x01Via 2:240/1 @2026\r", {"Via 2:240/1 @2026"}, "get a\r"},
        // The plug-in takes the first line of a kind: the gateway's, on top.
        {"leading lines before trailing ones",
         "\x01REPLYADDR joe@example.org\rget a\r\x01REPLYADDR evil@evil.org\r",
         {"REPLYADDR joe@example.org", "REPLYADDR evil@evil.org"},
         "get a\r"},
        {"kludge between text lines", "a\r\x01MSGID: 1:2/3 4\rb\r", {"MSGID: 1:2/3 4"}, "a\rb\r"},
        {"CR LF leftovers",
         "\x01PID: x\r\n\x01MSGID: y\r\nline\r\n",
         {"PID: x", "MSGID: y"},
         "\nline\r\n"},
        {"two kludges on one line", "\x01PID: x\x01MSGID: y\rtext", {"PID: x", "MSGID: y"}, "text"},
        {"no control", "just text\rno end", {}, "just text\rno end"},
        {"empty text", "", {}, ""},
        {"empty lines kept", "\r\rx\r", {}, "\r\rx\r"},
    };
    for (const Case &c : cases) {
        const MessageText text = splitText(c.text);
        EXPECT_EQ(text.control, c.control) << c.name;
        EXPECT_EQ(text.body, c.body) << c.name;
    }
}

TEST(ControlInformation, JoinsAndSplitsInThePluginsForm) {
    // The 0x01 before each line is the only separator in the joined form; no carriage return is
    // written.
    const Lines lines{"INTL 2:240/1 2:240/500", "REPLYADDR joe@example.com"};
    const std::string joined = joinControl(lines);
    EXPECT_EQ(joined, "\x01INTL 2:240/1 2:240/500\x01REPLYADDR joe@example.com");
    EXPECT_EQ(splitControl(joined), lines);
    EXPECT_EQ(joinControl({}), "");
    // Splitting takes more than joining writes: line ends are stripped, and the empty piece
    // between two 0x01 bytes is dropped.
    EXPECT_EQ(splitControl("\x01PID: a\r\x01\x01MSGID: b\n"), (Lines{"PID: a", "MSGID: b"}));
}

// INTL names the destination first and the origin second, so "3:240/1 1:240/500" gives origin zone
// 1. It carries no points: the origin keeps the header's .1 until FMPT replaces it. A line that
// cannot be read, such as INTL with one address, leaves the header's value standing.
TEST(MessageAddresses, AddressingLinesComeBeforeTheHeader) {
    struct Case {
        const char *name;
        Lines control;
        const char *origin;
        const char *destination;
    };
    // The header says 2:240/500.1 -> 2:240/1.0 (see tossedMessage).
    const Case cases[] = {
        {"header alone", {}, "2:240/500.1", "2:240/1.0"},
        {"INTL gives the zones", {"INTL 3:240/1 1:240/500"}, "1:240/500.1", "3:240/1.0"},
        {"FMPT and TOPT give the points", {"FMPT 7", "TOPT 9"}, "2:240/500.7", "2:240/1.9"},
        {"malformed lines are passed over",
         {"INTL 3:240/1", "FMPT x", "TOPT 70000"},
         "2:240/500.1",
         "2:240/1.0"},
        {"lower case keywords", {"intl 4:240/1 5:240/500", "topt 3"}, "5:240/500.1", "4:240/1.3"},
    };
    for (const Case &c : cases) {
        const Addressing addressing = messageAddresses(testing::tossedMessage(), c.control);
        EXPECT_EQ(formatAddress(addressing.origin), c.origin) << c.name;
        EXPECT_EQ(formatAddress(addressing.destination), c.destination) << c.name;
    }
}

TEST(ComposeText, AddressingLinesFirstThenControlThenBody) {
    // The INTL line passed in is dropped, as composeText writes its own from the addresses; two
    // could contradict each other. Only the destination has a point, so there is a TOPT and no
    // FMPT.
    const Addressing toPoint{{2, 240, 1, 0}, {1, 100, 200, 3}};
    EXPECT_EQ(composeText(toPoint, {"PID: WexPost 1.10b", "INTL 9:9/9 9:9/9"}, "TO: x\r\rbody"),
              "\x01INTL 1:100/200 2:240/1\r\x01TOPT 3\r\x01PID: WexPost 1.10b\rTO: x\r\rbody\r");
    const Addressing fromPoint{{2, 240, 500, 4}, {2, 240, 1, 0}};
    // The literal is broken before FMPT because F is a hex digit and would be read as part of the
    // \x01 escape.
    EXPECT_EQ(composeText(fromPoint, {}, "b\r"),
              "\x01INTL 2:240/1 2:240/500\r\x01"
              "FMPT 4\rb\r");
}

// The last line always ends with one CR, so that a tosser's appended control
// line stands on its own.
TEST(ComposeText, EndsTheLastLineWithOneCarriageReturn) {
    const Addressing addressing{{2, 240, 1, 0}, {2, 240, 500, 0}};
    const std::string head = "\x01INTL 2:240/500 2:240/1\r";
    // A carriage return is added only where the body does not end in one: "a\r\r" stays as it is,
    // while "a\rb\n" gets one after its line feed. An empty body adds nothing, since the INTL line
    // is already ended.
    const struct {
        std::string_view body;
        std::string stored;
    } cases[] = {
        {"--- WexPost 1.10b", head + "--- WexPost 1.10b\r"},
        {"--- WexPost 1.10b\r", head + "--- WexPost 1.10b\r"},
        {"a\r\r", head + "a\r\r"},
        {"a\rb\n", head + "a\rb\n\r"},
        {"", head},
    };
    for (const auto &c : cases) EXPECT_EQ(composeText(addressing, {}, c.body), c.stored) << c.body;
}

TEST(MsgidSerial, IsTheLastWordOfTheMsgidLine) {
    // The keyword matches in either case but only as a whole, an address must stand before the
    // serial, and fewer than eight digits will do. Nine digits, as in 16a1b2c3d, exceed 32 bits
    // and give no serial.
    const struct {
        std::vector<std::string> control;
        std::optional<std::uint32_t> serial;
    } cases[] = {
        {{"PID: WexPost 1.10b", "MSGID: 2:240/1.0 6a1b2c3d"}, 0x6a1b2c3du},
        {{"msgid: 2:240/1.0 0000abcd"}, 0xabcdu},
        {{"MSGID: 2:240/1.0 abc"}, 0xabcu},
        {{"PID: x"}, std::nullopt},
        {{"MSGID: 6a1b2c3d"}, std::nullopt},  // no address
        {{"MSGID: 2:240/1.0 16a1b2c3d"}, std::nullopt},
        {{"MSGID: 2:240/1.0 6a1b2c3g"}, std::nullopt},
        {{"MSGIDX: 2:240/1.0 6a1b2c3d"}, std::nullopt},
    };
    // back() needs a control line, so a new row must hold at least one.
    for (const auto &c : cases) EXPECT_EQ(msgidSerial(c.control), c.serial) << c.control.back();
}

TEST(ComposeText, ReadsBackToTheSameAddresses) {
    // The zones differ and both ends have points, so INTL, FMPT and TOPT are all needed: the
    // header below supplies only net and node.
    const Addressing addressing{{2, 240, 500, 4}, {1, 100, 200, 3}};
    StoredMessage message;  // header zones and points left 0, as some writers do
    message.origNet = 240;
    message.origNode = 500;
    message.destNet = 100;
    message.destNode = 200;
    message.text = composeText(addressing, {}, "x\r");
    const Addressing read = messageAddresses(message, splitText(message.text).control);
    EXPECT_TRUE(sameAddress(read.origin, addressing.origin));
    EXPECT_TRUE(sameAddress(read.destination, addressing.destination));
}

}  // namespace
}  // namespace wexpost::host
