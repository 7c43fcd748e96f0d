// Which stored messages go to the plug-in, and the header they go with.
#pragma once

#include <vector>

#include "host/area/message_text.h"
#include "host/area/msg_format.h"
#include "wexpost/host_abi.h"

namespace wexpost::host {

// A message is handed over when it is addressed to one of this system's
// addresses (a zone of 0 on either side matches any zone) and neither its
// received bit (set once answered) nor its local bit (set on mail written
// here, such as replies) is set.
bool isHandedOver(const StoredMessage &message, const Addressing &addressing,
                  const std::vector<NetAddress> &addresses);

// Whether a message may be handed over, from its header alone: neither
// received nor local, and its destination's net and node (which the header
// always gives) are those of one of this system's addresses. Only such a
// message is read further, for the zone and point of its control lines.
bool mayBeHandedOver(const StoredMessage &header, const std::vector<NetAddress> &addresses);

// The plug-in's header for a stored message: attribute word, names, subject,
// the resolved addresses, the date text as the date written (zero when it
// cannot be read), and `arrived`.
MessageHeader pluginHeader(const StoredMessage &message, const Addressing &addressing,
                           DateStamp arrived);

}  // namespace wexpost::host
