/*
 * Checks the conversion between a StoredMessage and the bytes of a .msg file in both directions.
 * encodeMessage lays out a fixed header of 190 bytes, then the text and one NUL; decodeMessage
 * takes such bytes apart again or answers with an error text. The tests first pin the layout by a
 * round trip and by raw offsets, then go to the edges: texts too long for their field, fields
 * without a NUL, bytes after the end, and files cut short. One test reads a stored file from disk,
 * so that the reader is not measured against its own writer alone.
 */
#include "host/area/msg_format.h"

#include <gtest/gtest.h>

#include "base/byte_coding.h"
#include "host/area/message_text.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::tossedMessage;

// Every field at a value of its own, so a swapped offset shows.
StoredMessage everyField() {
    StoredMessage message;
    message.fromName = "From Name";
    message.toName = "To Name";
    message.subject = "Subject text";
    message.dateText = "01 Jan 99  23:59:58";
    // The two bytes of each word differ as well, so a word written high byte first would show just
    // as a swapped field does.
    message.timesRead = 0x0102;
    message.destNode = 0x0304;
    message.origNode = 0x0506;
    message.cost = 0x0708;
    message.origNet = 0x090A;
    message.destNet = 0x0B0C;
    message.destZone = 0x0D0E;
    message.origZone = 0x0F10;
    message.destPoint = 0x1112;
    message.origPoint = 0x1314;
    message.replyTo = 0x1516;
    message.attribute = 0x1718;
    message.nextReply = 0x191A;
    message.text = "\x01INTL 1:2/3 4:5/6\rline one\rline two\r";
    return message;
}

TEST(MsgFormat, RoundTripKeepsEveryField) {
    const StoredMessage message = everyField();
    const std::string bytes = encodeMessage(message);
    // The extra byte is the NUL that encodeMessage puts behind the text; message.text itself does
    // not hold it.
    ASSERT_EQ(bytes.size(), msg::kHeaderSize + message.text.size() + 1);
    const auto decoded = decodeMessage(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, message);
}

TEST(MsgFormat, FieldsStandAtTheirOffsetsLittleEndian) {
    const std::string bytes = encodeMessage(everyField());
    struct Case {
        std::size_t offset;
        std::uint16_t value;
    };
    const Case cases[] = {{164, 0x0102}, {166, 0x0304}, {168, 0x0506}, {170, 0x0708}, {172, 0x090A},
                          {174, 0x0B0C}, {176, 0x0D0E}, {178, 0x0F10}, {180, 0x1112}, {182, 0x1314},
                          {184, 0x1516}, {186, 0x1718}, {188, 0x191A}};
    for (const Case &c : cases) {
        // The low byte stands first: 0x0102 at offset 164 gives 0x02 there and 0x01 at 165.
        EXPECT_EQ(static_cast<unsigned char>(bytes[c.offset]), c.value & 0xFF) << c.offset;
        EXPECT_EQ(static_cast<unsigned char>(bytes[c.offset + 1]), c.value >> 8) << c.offset;
    }
    // The explicit lengths keep the closing NUL in the expected strings; without them std::string
    // would stop before it and the NUL would go unchecked.
    EXPECT_EQ(bytes.substr(0, 10), std::string("From Name\0", 10));
    EXPECT_EQ(bytes.substr(36, 8), std::string("To Name\0", 8));
    EXPECT_EQ(bytes.substr(72, 13), std::string("Subject text\0", 13));
    EXPECT_EQ(bytes.substr(144, 20), std::string("01 Jan 99  23:59:58\0", 20));
}

TEST(MsgFormat, LongTextsAreCutToTheirFieldsAndPaddedWithZeros) {
    StoredMessage message;
    // A field keeps one byte for its NUL, so 36 bytes hold 35 characters. toName is exactly one
    // character too long, the closest case to the edge.
    message.fromName = std::string(50, 'f');
    message.toName = std::string(36, 't');
    message.subject = std::string(80, 's');
    message.dateText = std::string(25, 'd');
    // The length 11 carries the inner NUL into the text. The text ends there when encoded: 4
    // characters and a NUL make the 5 bytes after the header.
    message.text = std::string("text\0hidden", 11);
    const std::string bytes = encodeMessage(message);
    const auto decoded = decodeMessage(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->fromName, std::string(35, 'f'));
    EXPECT_EQ(decoded->toName, std::string(35, 't'));
    EXPECT_EQ(decoded->subject, std::string(71, 's'));
    EXPECT_EQ(decoded->dateText, std::string(19, 'd'));
    EXPECT_EQ(decoded->text, "text");
    EXPECT_EQ(bytes.size(), msg::kHeaderSize + 5);
    // 35 and 143 are the last bytes of the from and subject fields, which must stay NUL even when
    // the text was cut.
    EXPECT_EQ(bytes[35], '\0');
    EXPECT_EQ(bytes[143], '\0');
}

// A request as crashmail 1.7 stored it after tossing a crashwrite packet:
// the bytes after each field's NUL are whatever its memory held.
TEST(MsgFormat, ReadsAMessageAsCrashmailStoresIt) {
    const std::string bytes = readFile(TOOL_TEST_DATA "/crashmail_tossed.msg");
    // A fixture of another length would make the checks below misleading, so stop here: 190 bytes
    // of header leave 131 for the text and what follows it.
    ASSERT_EQ(bytes.size(), 321u);
    const auto message = decodeMessage(bytes);
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->fromName, "UUCP");
    EXPECT_EQ(message->toName, "wexpost");
    EXPECT_EQ(message->subject, "files");
    EXPECT_EQ(message->dateText, "16 Dec 26  15:53:01");
    EXPECT_EQ(message->attribute, 0x0009);
    EXPECT_EQ(message->origNet, 240);
    EXPECT_EQ(message->origNode, 500);
    EXPECT_EQ(message->destNode, 1);
    EXPECT_EQ(message->destZone, 2);

    // splitText gives the control lines without their leading \x01 and closing CR, while the body
    // keeps its CRs.
    const MessageText text = splitText(message->text);
    EXPECT_EQ(text.control,
              (std::vector<std::string>{"INTL 2:240/1 2:240/500", "MSGID: 2:240/500.0 22b3dd00",
                                        "REPLYADDR joe@example.com", "REPLYTO 2:240/500.0 UUCP"}));
    EXPECT_EQ(text.body, "get \\pub\\a.zip\rhelp\r---\r");
}

TEST(MsgFormat, GarbageAfterTheTextsNulIsIgnored) {
    std::string bytes = encodeMessage(tossedMessage());
    // The tail holds a \x01 on purpose: a reader that ran past the NUL could take it for one more
    // control line.
    bytes += "left over \x01 bytes";
    const auto message = decodeMessage(bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, tossedMessage().text);
}

TEST(MsgFormat, FieldWithoutNulIsReadToTheFieldsEnd) {
    std::string bytes = encodeMessage(tossedMessage());
    // This overwrites the field's NUL too. The reader has to stop at byte 36, or the name would
    // run on into "robot", which begins there.
    for (std::size_t i = 0; i < 36; ++i) bytes[i] = 'x';
    const auto message = decodeMessage(bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->fromName, std::string(36, 'x'));
    EXPECT_EQ(message->toName, "robot");
}

TEST(MsgFormat, DamagedMessagesAreRefusedWithTheirDamage) {
    const std::string whole = encodeMessage(tossedMessage());
    struct Case {
        const char *name;
        std::string bytes;
        const char *damage;
    };
    // The cuts sit right at the borders: 189 bytes are one short of a header, 190 are a whole
    // header with no text, and dropping the last byte takes away just the NUL.
    const Case cases[] = {
        {"empty file", "", "shorter than its header"},
        {"header cut short", whole.substr(0, 189), "shorter than its header"},
        {"header only", whole.substr(0, 190), "without its terminating NUL"},
        {"text cut short", whole.substr(0, whole.size() - 1), "without its terminating NUL"},
    };
    for (const Case &c : cases) {
        const auto message = decodeMessage(c.bytes);
        EXPECT_FALSE(message) << c.name;
        EXPECT_NE(message.error().find(c.damage), std::string::npos)
            << c.name << ": " << message.error();
    }
}

}  // namespace
}  // namespace wexpost::host
