// Where MSGID serials restart when their state file is lost: behind the
// serials of the robot's own replies in the area, never behind the clock,
// across the wrap from ffffffff to 1.
#include "host/commit/reply_serials.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/area/msg_format.h"
#include "host/commit/serial_reserve.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::TempDir;

const std::vector<NetAddress> kOwn = {{2, 240, 1, 0}, {1, 100, 5, 0}};

// A reply of the robot at 2:240/1 as the host stores it, its MSGID serial
// among its control lines.
StoredMessage reply(std::uint32_t serial) {
    StoredMessage message;
    message.fromName = "WexPost";
    message.toName = "Joe User";
    message.subject = "part 1/2";
    message.origZone = 2;
    message.origNet = 240;
    message.origNode = 1;
    message.destNet = 100;
    message.destNode = 200;
    message.attribute = 0x0101;  // private, local
    message.text =
        "\x01INTL 1:100/200 2:240/1\r\x01TOPT 3\r\x01PID: WexPost 1.10b\r\x01MSGID: 2:240/1.0 " +
        formatSerial(serial) + "\rTO: joe@example.com\r\rbegin\r";
    return message;
}

std::string bytesOf(const StoredMessage &message) { return encodeMessage(message); }

TEST(ReplySerials, OnlyTheRobotsRepliesGiveTheirSerial) {
    const struct {
        const char *name;
        std::function<void(StoredMessage &)> change;
        std::optional<std::uint32_t> serial;
    } cases[] = {
        {"a reply", [](StoredMessage &) {}, 0x6a000010u},
        {"from the robot's other address",
         [](StoredMessage &m) {
             m.origNet = 100;
             m.origNode = 5;
         },
         0x6a000010u},
        {"CR LF line ends",
         [](StoredMessage &m) { m.text = "\x01PID: x\r\n\x01MSGID: 2:240/1.0 6a000010\r\nbody\r"; },
         0x6a000010u},
        {"another sender", [](StoredMessage &m) { m.fromName = "Joe User"; }, std::nullopt},
        {"tossed: the local bit clear", [](StoredMessage &m) { m.attribute = 0x0009; },
         std::nullopt},
        {"from another node", [](StoredMessage &m) { m.origNode = 7; }, std::nullopt},
        {"MSGID below a text line",
         [](StoredMessage &m) { m.text = "\x01PID: x\rbody\r\x01MSGID: 2:240/1.0 6a000010\r"; },
         std::nullopt},
        {"MSGID not ended by a CR", [](StoredMessage &m) { m.text = "\x01MSGID: 2:240/1.0 6a00"; },
         std::nullopt},
        {"serial 0", [](StoredMessage &m) { m.text = "\x01MSGID: 2:240/1.0 00000000\r"; },
         std::nullopt},
        {"no MSGID", [](StoredMessage &m) { m.text = "\x01PID: x\rbody\r"; }, std::nullopt},
    };
    for (const auto &c : cases) {
        StoredMessage message = reply(0x6a000010u);
        c.change(message);
        EXPECT_EQ(replySerial(bytesOf(message), kOwn), c.serial) << c.name;
    }
    // A MSGID beyond the window read behind the header is not seen.
    StoredMessage late = reply(0x6a000010u);
    late.text = std::string("\x01") + "X: " + std::string(kControlWindow, 'x') + "\r" + late.text;
    const std::string bytes = bytesOf(late);
    EXPECT_EQ(
        replySerial(std::string_view(bytes).substr(0, msg::kHeaderSize + kControlWindow), kOwn),
        std::nullopt);
}

class RestartTest : public ::testing::Test {
public:
    // Stores messages as 2.msg, 3.msg, ...; their numbers.
    std::vector<std::uint32_t> store(const std::vector<std::string> &messages) {
        std::vector<std::uint32_t> numbers;
        for (const std::string &bytes : messages) {
            const std::uint32_t number = static_cast<std::uint32_t>(numbers.size()) + 2;
            dir_.write(std::to_string(number) + ".msg", bytes);
            numbers.push_back(number);
        }
        return numbers;
    }

    std::uint32_t restart(const std::vector<std::string> &messages, std::uint32_t clock) {
        const std::vector<std::uint32_t> numbers = store(messages);
        return serialAfterReplies(area_, numbers, kOwn, clock);
    }

    TempDir dir_;
    NetmailArea area_{dir_.path()};
};

TEST_F(RestartTest, AfterTheHighestSerialAheadOfTheClock) {
    constexpr std::uint32_t kClock = 0x6a000000;
    StoredMessage foreign = reply(kClock + 500);
    foreign.attribute = 0x0009;  // tossed mail that calls itself WexPost
    EXPECT_EQ(restart({bytesOf(reply(kClock + 3)), bytesOf(reply(kClock + 10)),
                       bytesOf(reply(kClock - 50)), bytesOf(foreign), "short",
                       bytesOf(reply(kClock + 7))},
                      kClock),
              kClock + 11);
}

TEST_F(RestartTest, TheClockWhenNoReplyIsAheadOfIt) {
    EXPECT_EQ(restart({bytesOf(reply(0x69fffff0u)), bytesOf(reply(0x6a000000u - 1))}, 0x6a000000u),
              0x6a000000u);
    EXPECT_EQ(restart({}, 0), 1u);
}

// Serials just past the wrap are ahead of a clock just before it; 0 is skipped.
TEST_F(RestartTest, AcrossTheWrap) {
    EXPECT_EQ(restart({bytesOf(reply(0x00000003u)), bytesOf(reply(0xfffffffau))}, 0xfffffff0u), 4u);
    EXPECT_EQ(restart({bytesOf(reply(0xffffffffu))}, 0xfffffff0u), 1u);
}

// A serial more than half the range ahead lies behind the clock in the
// wrapping order: it moves nothing.
TEST_F(RestartTest, ASerialHalfTheRangeAheadIsBehind) {
    EXPECT_EQ(restart({bytesOf(reply(0x6a000000u + 0x80000000u)), bytesOf(reply(0x6a000005u))},
                      0x6a000000u),
              0x6a000006u);
}

}  // namespace
}  // namespace wexpost::host
