// The FTS-0001 stored message ("N.msg"): a 190-byte header, then the text up
// to one NUL. Integers are 16-bit little-endian; string fields end at their
// first NUL (bytes behind it are garbage that writers may leave).
//
//   offset width field            offset width field
//        0    36 from name           172     2 orig net
//       36    36 to name             174     2 dest net
//       72    72 subject             176     2 dest zone
//      144    20 date text           178     2 orig zone
//      164     2 times read          180     2 dest point
//      166     2 dest node           182     2 orig point
//      168     2 orig node           184     2 reply to (1.msg: high-water mark)
//      170     2 cost                186     2 attribute
//                                    188     2 next reply
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/common/status.h"

namespace wexpost::host {

namespace msg {
inline constexpr std::size_t kFromName = 0, kToName = 36, kSubject = 72, kDate = 144;
inline constexpr std::size_t kNameWidth = 36, kSubjectWidth = 72, kDateWidth = 20;
inline constexpr std::size_t kTimesRead = 164, kDestNode = 166, kOrigNode = 168, kCost = 170,
                             kOrigNet = 172, kDestNet = 174, kDestZone = 176, kOrigZone = 178,
                             kDestPoint = 180, kOrigPoint = 182, kReplyTo = 184, kAttribute = 186,
                             kNextReply = 188;
inline constexpr std::size_t kHeaderSize = 190;
}  // namespace msg

// One stored message, field by field. Texts hold what stands before the NUL.
struct StoredMessage {
    std::string fromName;  // at most 35 characters are stored
    std::string toName;    // at most 35
    std::string subject;   // at most 71
    std::string dateText;  // "DD Mon YY  HH:MM:SS", at most 19
    std::uint16_t timesRead = 0;
    std::uint16_t destNode = 0;
    std::uint16_t origNode = 0;
    std::uint16_t cost = 0;
    std::uint16_t origNet = 0;
    std::uint16_t destNet = 0;
    std::uint16_t destZone = 0;
    std::uint16_t origZone = 0;
    std::uint16_t destPoint = 0;
    std::uint16_t origPoint = 0;
    std::uint16_t replyTo = 0;
    std::uint16_t attribute = 0;
    std::uint16_t nextReply = 0;
    std::string text;  // control lines and body, CR line ends, without the NUL

    bool operator==(const StoredMessage &) const = default;
};

// Reads a stored message. Fails, naming the damage, when the bytes are
// shorter than the header or the text has no terminating NUL.
Result<StoredMessage> decodeMessage(std::string_view bytes);

// Reads only the header of a stored message (the text stays empty), from its
// first bytes. Fails, naming the damage, when they are shorter than the
// header.
Result<StoredMessage> decodeHeader(std::string_view bytes);

// The bytes of a stored message: texts cut to their fields and padded with
// zeros, the text cut at any NUL it holds and followed by one NUL.
std::string encodeMessage(const StoredMessage &message);

// The header of those bytes alone (the message's text is not looked at), for
// a writer that puts the text behind it from where it is, then one NUL.
std::array<char, msg::kHeaderSize> encodeHeader(const StoredMessage &message);

}  // namespace wexpost::host
