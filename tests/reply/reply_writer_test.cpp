// The reply writer: header, addresses, attribute bits, control information,
// MSGID serials, the gateway's "TO:" line and the date stamp.
#include "reply/reply_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "base/fido_date.h"
#include "core/settings.h"
#include "reply/date_stamp.h"
#include "support/reply_request.h"

namespace wexpost::testing {
namespace {

// Sends replies through WriteReply into the message area of a test host and compares what was
// stored there with what the request and the settings call for. Apart from the test of the clock
// alone, each test takes the same path: set up a TestHost, build a ReplyRequest on it, change the
// request where needed, write, then look at host.area(). A host keeps its messages and its block
// of serials from one reply to the next, so tables of cases take a fresh host per row, and
// settings are made before the request is built.
bool sameAddress(const NetAddress &a, const NetAddress &b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// True for a size of 0 as well. It is used on the unused tails of header fields, where leftover
// memory would go out with the message although the name in front of it reads correctly.
bool allZero(const void *data, std::size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// Reads the text behind the last blank as hexadecimal, so the serial must stand at the very end of
// the control information: a control ending in " 00000ffe" gives 0xffe. If no hex digits follow
// the blank, std::stoul throws and the test fails.
std::uint32_t serialOf(const StoredMessage &message) {
    const std::size_t blank = message.control.rfind(' ');
    return static_cast<std::uint32_t>(std::stoul(message.control.substr(blank + 1), nullptr, 16));
}

// Only the addressee, the text and the number of writes depend on the kind of requester and have
// columns in the table. Sender, subject, dates and lengths follow one rule for both.
TEST(ReplyWriter, ReplyGoesBackToTheRequesterFromTheRobotsAddress) {
    const struct {
        RequesterKind kind;
        int writes;  // a gateway reply: the "TO:" line, then the body appended
        std::string toName;
        NetAddress destination;
        std::string text;
    } cases[] = {
        {RequesterKind::Direct, 1, "Joe User", kRequesterAddress, "body\r--- x"},
        {RequesterKind::Gateway, 2, kGatewayName, kGatewayAddress, gatewayText("body\r--- x")},
    };
    for (const auto &c : cases) {
        TestHost host;
        ReplyRequest request(host, c.kind);
        WriteReply(request.state(), "a subject", "body\r--- x", 0);

        ASSERT_EQ(host.area().messages.size(), 1u);
        const StoredMessage &m = host.area().messages[0];
        EXPECT_TRUE(m.closed);
        EXPECT_EQ(m.writes, c.writes);
        EXPECT_EQ(m.fromName(), "WexPost");
        // The name takes seven letters and a NUL, bytes 0 to 7, so the field must be zero from
        // byte 8 on.
        EXPECT_TRUE(allZero(m.header.fromName + 8, sizeof m.header.fromName - 8));
        EXPECT_EQ(m.toName(), c.toName);
        EXPECT_EQ(m.subject(), "a subject");
        EXPECT_TRUE(sameAddress(m.header.origin, kRobotAddress));
        EXPECT_TRUE(sameAddress(m.header.destination, c.destination));
        EXPECT_EQ(std::memcmp(&m.header.written, &m.header.arrived, sizeof(DateStamp)), 0);
        EXPECT_TRUE(allZero(m.header.reserved, sizeof m.header.reserved));
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.controlLength, m.control.size() + 1);
        // One extra byte is counted for the control information and one for the text. The direct
        // body has 10 characters, so its total is control.size() + 12. For a gateway the text is
        // the "TO:" line and the body together, so the total has to cover the second write too.
        EXPECT_EQ(m.totalLength, m.text.size() + m.control.size() + 2);
    }
}

TEST(ReplyWriter, ControlInformationCarriesPidAndMsgidOfTheOrigin) {
    TestHost host;
    ReplyRequest request(host, RequesterKind::Direct);
    // The address the request was sent to becomes the address in the MSGID, so a new destination
    // between the two writes must show in the second reply. Point 0 is still printed, as ".0", and
    // zone 65535 must not turn into a negative number.
    request.header().destination = NetAddress{2, 240, 1, 0};
    WriteReply(request.state(), "s", "b", 0);
    request.header().destination = NetAddress{65535, 1, 2, 3};
    WriteReply(request.state(), "s", "b", 0);

    ASSERT_EQ(host.area().messages.size(), 2u);
    EXPECT_TRUE(std::regex_match(host.area().messages[0].control,
                                 std::regex("\x01PID: WexPost 1\\.10b\x01MSGID: 2:240/1\\.0 "
                                            "[0-9a-f]{8}")))
        << host.area().messages[0].control;
    EXPECT_TRUE(std::regex_match(host.area().messages[1].control,
                                 std::regex("\x01PID: WexPost 1\\.10b\x01MSGID: 65535:1/2\\.3 "
                                            "[0-9a-f]{8}")))
        << host.area().messages[1].control;
}

TEST(ReplyWriter, EveryReplyGetsAMsgidSerialOfItsOwn) {
    TestHost host;
    ReplyRequest request(host, RequesterKind::Gateway);
    // Read before the first reply, so it is a lower bound for that reply's serial. Five replies
    // can easily fall into one second, where the bare clock would repeat itself; the strict
    // comparison below holds only if the writer counts on from its last serial.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    for (int i = 0; i < 5; ++i) WriteReply(request.state(), "s", "b", 0);

    const auto &messages = host.area().messages;
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_GE(serialOf(messages[0]), before);
    for (std::size_t i = 1; i < messages.size(); ++i)
        EXPECT_GT(serialOf(messages[i]), serialOf(messages[i - 1])) << i;
}

// The host's block of serials ("msgidbase") is used first and in order, its
// serials printed with leading zeros; after it the serials follow the clock
// but never go back behind the block.
TEST(ReplyWriter, SerialsComeFromTheHostsBlockWhileItLasts) {
    TestHost host;
    // Three serials from hexadecimal ffe on: ffe, fff and 1000, so the block also runs through a
    // carry. The fourth reply finds it used up.
    EXPECT_EQ(host.configure({"msgidbase", "00000ffe", "3"}), 0);
    ReplyRequest request(host, RequesterKind::Direct);
    for (int i = 0; i < 4; ++i) WriteReply(request.state(), "s", "b", 0);

    const auto &messages = host.area().messages;
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_TRUE(messages[0].control.ends_with(" 00000ffe")) << messages[0].control;
    EXPECT_EQ(serialOf(messages[1]), 0xfffu);
    EXPECT_EQ(serialOf(messages[2]), 0x1000u);
    // The block is spent: the clock, which is far ahead of it.
    EXPECT_GE(serialOf(messages[3]), static_cast<std::uint32_t>(std::time(nullptr)) - 5);
}

// The base value is 0x0101. KillAnswer adds 0x0080 and debug adds 0x0008, but debug wins where
// both are set: 0x0109, not 0x0189. The caller's extra bits are ORed in, as in 0x0101 | 0x0210 =
// 0x0311.
TEST(ReplyWriter, AttributeBitsFollowTheFlags) {
    const struct {
        bool debug, killAnswer;
        std::uint32_t extra, expected;
    } cases[] = {
        {false, false, 0, 0x0101},      {false, true, 0, 0x0181},
        {true, false, 0, 0x0109},       {true, true, 0, 0x0109},
        {false, false, 0x0210, 0x0311}, {false, true, 0x0210, 0x0391},
        {true, false, 0x0210, 0x0319},
    };
    for (const auto &c : cases) {
        TestHost host;
        if (c.debug) host.configure({"debug"});
        if (c.killAnswer) host.configure({"KillAnswer"});
        ReplyRequest request(host, RequesterKind::Direct);
        WriteReply(request.state(), "s", "b", c.extra);
        ASSERT_EQ(host.area().messages.size(), 1u);
        EXPECT_EQ(host.area().messages[0].header.attributes, c.expected)
            << c.debug << c.killAnswer << " extra " << c.extra;
    }
}

// One byte of each field is kept for the NUL: 200 characters of subject become 71 with the NUL at
// index 71, and 255 of the name become 35 with the NUL at index 35.
TEST(ReplyWriter, SubjectAndRecipientAreCutToTheirFields) {
    TestHost host;
    ReplyRequest request(host, RequesterKind::Gateway);
    request.state().replyToName = std::string(255, 'n');
    WriteReply(request.state(), std::string(200, 's'), "b", 0);

    ASSERT_EQ(host.area().messages.size(), 1u);
    const StoredMessage &m = host.area().messages[0];
    EXPECT_EQ(m.subject(), std::string(71, 's'));
    EXPECT_EQ(m.header.subject[71], '\0');
    EXPECT_EQ(m.toName(), std::string(35, 'n'));
    EXPECT_EQ(m.header.toName[35], '\0');
}

TEST(ReplyWriter, FailedOpenPrintsTheConsoleLineAndWritesNothing) {
    TestHost host;
    host.area().failOpen = true;
    ReplyRequest request(host, RequesterKind::Gateway);
    ::testing::internal::CaptureStdout();
    WriteReply(request.state(), "s", "b", 0);
    // The capture ends before the checks, because their own failure messages go to standard output
    // and would be swallowed.
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "WexPost : Couldn't create message.\n");
    EXPECT_EQ(host.area().openCalls, 1);
    EXPECT_TRUE(host.area().messages.empty());
}

TEST(ReplyWriter, AFailedWriteStopsTheReplyAndIsReported) {
    TestHost host;
    ReplyRequest request(host, RequesterKind::Gateway);
    EXPECT_TRUE(WriteReply(request.state(), "s", "body", 0));

    // The good reply above has already counted its writes. Starting again from 0 makes failWriteAt
    // = 1 mean the first write of the next reply.
    host.area().writeCalls = 0;
    host.area().failWriteAt = 1;  // the first write of the next reply: the "TO:" line
    EXPECT_FALSE(WriteReply(request.state(), "s", "body", 0));
    EXPECT_EQ(host.area().writeCalls, 1) << "no append behind a failed write";
    ASSERT_EQ(host.area().messages.size(), 2u);
    EXPECT_TRUE(host.area().messages[1].closed) << "the message is closed all the same";
}

TEST(DateStamp, CurrentStampIsTheLocalClock) {
    auto stampAt = [](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        return packDateClamped(local);
    };
    const std::time_t before = std::time(nullptr);
    const DateStamp stamp = CurrentDateStamp();
    const std::time_t after = std::time(nullptr);
    std::vector<std::uint32_t> candidates;
    // The clock may tick between the two readings, so a stamp of any second from before to after
    // is accepted. A comparison with one reading alone would fail now and then.
    for (std::time_t t = before; t <= after; ++t) {
        const DateStamp s = stampAt(t);
        candidates.push_back(static_cast<std::uint32_t>(s.date) << 16 | s.time);
    }
    const std::uint32_t packed = static_cast<std::uint32_t>(stamp.date) << 16 | stamp.time;
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), packed), candidates.end());
}

TEST(DateStamp, RepliesCarryTheStampInBothDates) {
    TestHost host;
    ReplyRequest request(host, RequesterKind::Direct);
    const DateStamp before = CurrentDateStamp();
    WriteReply(request.state(), "s", "b", 0);
    const DateStamp after = CurrentDateStamp();
    ASSERT_EQ(host.area().messages.size(), 1u);
    const MessageHeader &h = host.area().messages[0].header;
    EXPECT_EQ(h.written.date, h.arrived.date);
    EXPECT_EQ(h.written.time, h.arrived.time);
    // With the date in the upper 16 bits and the time in the lower, number order is time order,
    // even when midnight falls between the readings.
    auto packed = [](const DateStamp &s) {
        return static_cast<std::uint32_t>(s.date) << 16 | s.time;
    };
    EXPECT_GE(packed(h.written), packed(before));
    EXPECT_LE(packed(h.written), packed(after));
}

}  // namespace
}  // namespace wexpost::testing
