// libFuzzer target: the bytes of an N.msg file as the host reads them. The
// header and the whole message decode or fail with a reason; what decodes
// encodes to a message that decodes to the same fields again, and its text
// splits into control lines and body and gives its addresses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/area/message_text.h"
#include "host/area/msg_format.h"
#include "require.h"

namespace {

using fuzzing::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace wexpost::host;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    const auto header = decodeHeader(bytes);
    const auto message = decodeMessage(bytes);
    require(header.ok() == (size >= msg::kHeaderSize), "the header decodes from its 190 bytes");
    if (!message) return 0;
    require(header.ok(), "a whole message has a header");

    // Encoding cuts the texts to their fields; from then on it is exact.
    const auto once = decodeMessage(encodeMessage(*message));
    require(once.ok(), "an encoded message decodes");
    const auto twice = decodeMessage(encodeMessage(*once));
    require(twice.ok() && *twice == *once, "encoding is stable");
    require(once->text == message->text, "the text survives encoding");
    require(message->fromName.starts_with(once->fromName) &&
                message->subject.starts_with(once->subject),
            "texts are only cut");

    StoredMessage headerOnly = *message;
    headerOnly.text.clear();
    require(*header == headerOnly, "the header holds the message's fields");

    const MessageText text = splitText(message->text);
    const Addressing addressing = messageAddresses(*message, text.control);
    const std::string composed = composeText(addressing, text.control, text.body);
    StoredMessage rebuilt = *message;
    rebuilt.text = composed;
    setHeaderAddresses(rebuilt, addressing);
    // The composed text names the same addresses it was made from.
    const MessageText again = splitText(rebuilt.text);
    const Addressing reread = messageAddresses(rebuilt, again.control);
    require(reread.origin.zone == addressing.origin.zone &&
                reread.origin.point == addressing.origin.point &&
                reread.destination.zone == addressing.destination.zone &&
                reread.destination.point == addressing.destination.point,
            "composed addressing reads back");
    require(splitControl(joinControl(text.control)).size() <= text.control.size(),
            "control lines join and split");
    return 0;
}
