#include "host/commands/post.h"

#include <time.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "base/fido_address.h"
#include "base/fido_date.h"
#include "base/file_descriptor.h"
#include "host/area/area_lock.h"
#include "host/area/message_text.h"
#include "host/area/msg_format.h"
#include "host/area/netmail_area.h"
#include "host/common/exit_status.h"

namespace wexpost::host {
namespace {

Status usageError(std::string text) { return Status::usage(std::move(text)); }

// Text lines end in a CR alone: CR LF pairs and lone LFs become CRs, and the
// last line gets its CR.
std::string toMessageLines(std::string_view text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines.push_back(text[i] == '\n' ? '\r' : text[i]);
    }
    if (!lines.empty() && lines.back() != '\r') lines.push_back('\r');
    return lines;
}

// A serial number for MSGID that differs between posts: the clock in
// microseconds, cut to 32 bits.
std::uint32_t msgidSerial() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto micros = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                        static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    return static_cast<std::uint32_t>(micros);
}

}  // namespace

Status postCommand(const HostConfig &config, const PostOptions &options) {
    if (options.fromName.empty()) return usageError("--from NAME is required");
    const auto from = parseAddress(options.fromAddress);
    if (!from) return usageError("--from-address needs an address such as 2:240/500.1");
    std::optional<NetAddress> to;
    if (!options.toAddress.empty()) {
        to = parseAddress(options.toAddress);
        if (!to) return usageError("--to-address needs an address such as 2:240/1");
    } else if (!config.addresses.empty()) {
        to = config.addresses.front();
    } else {
        return usageError("--to-address is required when the configuration names no Address");
    }

    // Read before the area is locked: the body may come from a pipe, which
    // may take its time.
    std::string body;
    if (options.bodyFile.empty() || options.bodyFile == "-") {
        body.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream file(options.bodyFile, std::ios::binary);
        if (file)
            body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof())
            return Status::failed("cannot read " + options.bodyFile.string());
    }

    char serial[16];
    std::snprintf(serial, sizeof serial, "%08x", msgidSerial());
    std::vector<std::string> control{"MSGID: " + formatAddress(*from) + " " + serial};
    if (!options.replyAddr.empty()) control.push_back("REPLYADDR " + options.replyAddr);
    if (!options.replyTo.empty()) control.push_back("REPLYTO " + options.replyTo);

    StoredMessage message;
    message.fromName = options.fromName;
    message.toName = options.toName;
    message.subject = options.subject;
    message.dateText = *formatDateText(currentDateStamp());
    // As tossed: the packet's private bit, sent added, local cleared.
    message.attribute = WEXPOST_ATTR_PRIVATE | WEXPOST_ATTR_SENT;
    const Addressing addressing{*from, *to};
    setHeaderAddresses(message, addressing);
    message.text = composeText(addressing, control, toMessageLines(body));

    // A run cleans up temporary files of the area under its lock: a post
    // waits for it.
    const auto lock = AreaLock::acquire(config.netmailArea, Waiting::Yes);
    if (!lock) return lock.status();
    NetmailArea area(config.netmailArea);
    const auto number = area.store(encodeMessage(message));
    if (!number) return number.status();
    std::cout << "posted " << *number << ".msg: " << options.fromName << ", "
              << formatAddress(*from) << " -> " << options.toName << ", " << formatAddress(*to)
              << "\n";
    return {};
}

}  // namespace wexpost::host
