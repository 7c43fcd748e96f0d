#include "reply/reply_writer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>

#include "host/message_base.h"
#include "host/settings.h"
#include "host/text.h"
#include "reply/message_serial.h"

namespace wexpost {
namespace {

constexpr std::uint32_t kBaseBits = WEXPOST_ATTR_PRIVATE | WEXPOST_ATTR_LOCAL;

std::uint32_t baseAttributes() {
    const Settings &config = settings();
    if (config.debug) return kBaseBits | WEXPOST_ATTR_SENT;
    if (config.killAnswer) return kBaseBits | WEXPOST_ATTR_KILL_SENT;
    return kBaseBits;
}

// "\x01PID: <version>\x01MSGID: z:n/f.p <serial>" with the serial as 8
// lower-case hexadecimal digits.
std::string controlInformation(const NetAddress &origin) {
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08" PRIx32, nextMessageSerial());
    std::string control = "\x01PID: ";
    control += kVersion;
    control += "\x01MSGID: ";
    control += formatAddress(origin);
    control += ' ';
    control += serial;
    return control;
}

// The host's length fields are 32-bit; no text of ours comes near their end.
std::uint32_t lengthField(std::size_t length) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(length, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

void WriteReply(const RequestState &request, std::string_view subject, std::string_view body,
                std::uint32_t extraAttributes) {
    const NetMessageRecord *message = request.message;
    if (message == nullptr || message->header == nullptr) return;
    const MessageHeader &original = *message->header;

    MessageHeader header{};
    if (request.requesterKind == RequesterKind::Gateway) {
        header.destination = request.replyToAddress;
        copyToField(header.toName, sizeof header.toName, request.replyToName);
    } else {
        header.destination = original.origin;
        copyToField(header.toName, sizeof header.toName,
                    fieldText(original.fromName, sizeof original.fromName));
    }
    header.origin = original.destination;
    copyToField(header.fromName, sizeof header.fromName, "WexPost");
    copyToField(header.subject, sizeof header.subject, subject);
    header.written = CurrentDateStamp();
    header.arrived = header.written;
    header.attributes = extraAttributes | baseAttributes();

    const std::string control = controlInformation(header.origin);

    auto reply = NewMessage::open(message->area);
    if (!reply) {
        std::fputs("WexPost : Couldn't create message.\n", stdout);
        return;
    }
    if (request.requesterKind == RequesterKind::Gateway) {
        const std::string toLine = "TO: " + request.replyAddress + "\r\r";
        reply->write(header, toLine, lengthField(toLine.size() + body.size() + control.size() + 2),
                     control);
        reply->append(header, body);
    } else {
        reply->write(header, body, lengthField(body.size() + control.size() + 2), control);
    }
}

}  // namespace wexpost
