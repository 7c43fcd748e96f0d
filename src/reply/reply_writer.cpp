/*
 * Turns a finished subject and body into one mail in the request's area. WriteReply fills the
 * header from the request, builds the control information around the origin address it has just
 * set, and then takes the host's message through open, write, an append for gateway mails, and
 * close. The settings are consulted on every call, so the attribute bits follow their current
 * values.
 */
#include "reply/reply_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>

#include "base/byte_coding.h"
#include "base/fido_address.h"
#include "core/new_message.h"
#include "core/settings.h"
#include "reply/date_stamp.h"
#include "reply/echoed_text.h"
#include "reply/message_serial.h"
#include "wexpost/version.h"

namespace wexpost {
namespace {

constexpr std::uint32_t kBaseBits = WEXPOST_ATTR_PRIVATE | WEXPOST_ATTR_LOCAL;

// Debug wins over killAnswer: with both set, the reply gets the SENT bit and not KILL_SENT.
std::uint32_t baseAttributes() {
    const Settings &config = settings();
    if (config.debug) return kBaseBits | WEXPOST_ATTR_SENT;
    if (config.killAnswer) return kBaseBits | WEXPOST_ATTR_KILL_SENT;
    return kBaseBits;
}

// "\x01PID: <version>\x01MSGID: z:n/f.p <serial>" with the serial as 8
// lower-case hexadecimal digits.
std::string controlInformation(const NetAddress &origin) {
    constexpr std::size_t kSerialDigits = 8;
    char digits[kSerialDigits];
    const auto end = std::to_chars(digits, digits + kSerialDigits, nextMessageSerial(), 16).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    std::string control = "\x01PID: ";
    control += kVersion;
    control += "\x01MSGID: ";
    control += formatAddress(origin);
    control += ' ';
    // to_chars writes no leading zeros and no NUL, so the padding comes first: the serial 0x1a2b
    // gives count 4 and the text "00001a2b".
    control.append(kSerialDigits - count, '0');
    control.append(digits, count);
    return control;
}

}  // namespace

bool WriteReply(const RequestState &request, std::string_view subject, std::string_view body,
                std::uint32_t extraAttributes, std::string_view extraControl) {
    const NetMessageRecord *message = request.message;
    if (message == nullptr || message->header == nullptr) return false;
    const MessageHeader &original = *message->header;

    MessageHeader header{};
    // A gateway request is answered to replyToAddress; the requester's own address, replyAddress,
    // goes into the "TO:" line further down.
    if (request.requesterKind == RequesterKind::Gateway) {
        header.destination = request.replyToAddress;
        storeField(header.toName, request.replyToName);
    } else {
        header.destination = original.origin;
        storeField(header.toName, echoedText(loadField(original.fromName)));
    }
    header.origin = original.destination;
    storeField(header.fromName, WEXPOST_REPLY_SENDER);
    storeField(header.subject, echoedText(subject));
    header.written = CurrentDateStamp();
    header.arrived = header.written;
    header.attributes = extraAttributes | baseAttributes();

    std::string control = controlInformation(header.origin);
    control += extraControl;
    // What the mail has used of a daily quota, for a host that keeps a ledger.
    control += settings().quota.chargeControl();

    auto reply = NewMessage::open(message->area);
    if (!reply) {
        std::fputs("WexPost : Couldn't create message.\n", stdout);
        return false;
    }
    bool written = false;
    if (request.requesterKind == RequesterKind::Gateway) {
        // The length given to write covers the "TO:" line and the body together, although the body
        // follows only through append, and only after write has succeeded.
        const std::string toLine = "TO: " + request.replyAddress + "\r\r";
        written = reply->write(header, toLine, toLine.size() + body.size() + control.size() + 2,
                               control) &&
                  reply->append(header, body);
    } else {
        written = reply->write(header, body, body.size() + control.size() + 2, control);
    }
    // close() stands first so that it also runs after a failed write; with the operands swapped,
    // && would skip it.
    return reply->close() && written;
}

}  // namespace wexpost
