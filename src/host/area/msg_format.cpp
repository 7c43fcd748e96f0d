/*
 * Converts between the bytes of a stored message and StoredMessage. Two tables pair header offsets
 * with members, and decodeHeader() and encodeHeader() both walk them, so a field is read and
 * written at the same place. decodeMessage() and encodeMessage() add the text behind the header.
 */
#include "host/area/msg_format.h"

#include <span>

#include "base/byte_coding.h"

namespace wexpost::host {
namespace {

// Pointers to members let one loop serve all fields; a new 16-bit field needs only a row in
// kWords.
struct WordField {
    std::size_t offset;
    std::uint16_t StoredMessage::*member;
};

// Every 16-bit field of the header, in header order.
constexpr WordField kWords[] = {
    {msg::kTimesRead, &StoredMessage::timesRead}, {msg::kDestNode, &StoredMessage::destNode},
    {msg::kOrigNode, &StoredMessage::origNode},   {msg::kCost, &StoredMessage::cost},
    {msg::kOrigNet, &StoredMessage::origNet},     {msg::kDestNet, &StoredMessage::destNet},
    {msg::kDestZone, &StoredMessage::destZone},   {msg::kOrigZone, &StoredMessage::origZone},
    {msg::kDestPoint, &StoredMessage::destPoint}, {msg::kOrigPoint, &StoredMessage::origPoint},
    {msg::kReplyTo, &StoredMessage::replyTo},     {msg::kAttribute, &StoredMessage::attribute},
    {msg::kNextReply, &StoredMessage::nextReply},
};

struct TextField {
    std::size_t offset;
    std::size_t width;
    std::string StoredMessage::*member;
};

// Widths include room for the NUL, so a 36-byte name holds 35 characters. Together with kWords
// these rows cover all 190 bytes: 164 of text fields and 13 words of 2.
constexpr TextField kTexts[] = {
    {msg::kFromName, msg::kNameWidth, &StoredMessage::fromName},
    {msg::kToName, msg::kNameWidth, &StoredMessage::toName},
    {msg::kSubject, msg::kSubjectWidth, &StoredMessage::subject},
    {msg::kDate, msg::kDateWidth, &StoredMessage::dateText},
};

}  // namespace

Result<StoredMessage> decodeHeader(std::string_view bytes) {
    if (bytes.size() < msg::kHeaderSize)
        return Result<StoredMessage>::failure("shorter than its header (" +
                                              std::to_string(bytes.size()) + " of " +
                                              std::to_string(msg::kHeaderSize) + " bytes)");
    StoredMessage message;
    // The size check above is what allows the loaded values to be dereferenced unchecked: every
    // table row lies within kHeaderSize.
    for (const TextField &field : kTexts)
        message.*field.member = std::string(*loadField(bytes, field.offset, field.width));
    for (const WordField &field : kWords) message.*field.member = *loadLe16(bytes, field.offset);
    return message;
}

Result<StoredMessage> decodeMessage(std::string_view bytes) {
    auto decoded = decodeHeader(bytes);
    if (!decoded) return decoded;
    StoredMessage &message = *decoded;
    // Cannot throw, since decodeHeader() has accepted the size. A file of exactly 190 bytes leaves
    // an empty text here and fails for want of its NUL.
    const std::string_view text = bytes.substr(msg::kHeaderSize);
    const std::size_t end = text.find('\0');
    if (end == std::string_view::npos)
        return Result<StoredMessage>::failure("text without its terminating NUL");
    message.text = std::string(text.substr(0, end));
    return decoded;
}

std::array<char, msg::kHeaderSize> encodeHeader(const StoredMessage &message) {
    std::array<char, msg::kHeaderSize> bytes{};
    const std::span<char> header(bytes);
    for (const TextField &field : kTexts)
        storeField(header, field.offset, field.width, message.*field.member);
    for (const WordField &field : kWords) storeLe16(header, field.offset, message.*field.member);
    return bytes;
}

std::string encodeMessage(const StoredMessage &message) {
    const auto header = encodeHeader(message);
    std::string bytes(header.begin(), header.end());
    const std::string_view text(message.text);
    // The first NUL ends the text for a reader, so anything behind one would be lost on decoding;
    // without a NUL, find() gives npos and the whole text is taken.
    bytes.append(text.substr(0, text.find('\0')));
    bytes.push_back('\0');
    return bytes;
}

}  // namespace wexpost::host
