/*
 * Picks the stored messages that go to the plug-in and fills the header they go with.
 * mayBeHandedOver() is the cheap first pass over the header's net and node; isHandedOver() decides
 * with the resolved addresses, zone and point included.
 */
#include "host/bridge/handover.h"

#include "base/byte_coding.h"
#include "base/fido_date.h"

namespace wexpost::host {
namespace {

// Zone 0 is a wildcard, the point is not: 0:240/1.0 matches our 2:240/1.0, but 2:240/1.5 does not.
bool matches(const NetAddress &destination, const NetAddress &own) {
    return (destination.zone == own.zone || destination.zone == 0 || own.zone == 0) &&
           destination.net == own.net && destination.node == own.node &&
           destination.point == own.point;
}

}  // namespace

bool isHandedOver(const StoredMessage &message, const Addressing &addressing,
                  const std::vector<NetAddress> &addresses) {
    if (message.attribute & (WEXPOST_ATTR_RECEIVED | WEXPOST_ATTR_LOCAL)) return false;
    for (const NetAddress &own : addresses)
        if (matches(addressing.destination, own)) return true;
    return false;
}

bool mayBeHandedOver(const StoredMessage &header, const std::vector<NetAddress> &addresses) {
    if (header.attribute & (WEXPOST_ATTR_RECEIVED | WEXPOST_ATTR_LOCAL)) return false;
    for (const NetAddress &own : addresses)
        if (header.destNet == own.net && header.destNode == own.node) return true;
    return false;
}

MessageHeader pluginHeader(const StoredMessage &message, const Addressing &addressing,
                           DateStamp arrived) {
    MessageHeader header{};
    header.attributes = message.attribute;
    storeField(header.fromName, message.fromName);
    storeField(header.toName, message.toName);
    storeField(header.subject, message.subject);
    header.origin = addressing.origin;
    header.destination = addressing.destination;
    // An unreadable date becomes the zero stamp and does not hold the message back.
    header.written = parseDateText(message.dateText).value_or(DateStamp{});
    header.arrived = arrived;
    return header;
}

}  // namespace wexpost::host
