#include "plugin/intake.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/ascii.h"
#include "base/byte_coding.h"
#include "base/fido_address.h"
#include "core/log.h"
#include "core/settings.h"
#include "request/command_log.h"
#include "request/command_loop.h"

namespace wexpost {
namespace {

constexpr std::size_t kReplyFieldCapacity = 255;

// The line feed that ends the handling of every message the robot does not
// answer with a refusal.
void closeConsole() {
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void logRequest(const RequestState &request, const MessageHeader &header) {
    const std::string sender(loadField(header.fromName));
    if (request.requesterKind == RequesterKind::Direct) {
        logLine(" WexPost - %s, %u:%u/%u.%u", sender.c_str(), header.origin.zone, header.origin.net,
                header.origin.node, header.origin.point);
    } else {
        const NetAddress &via = request.replyToAddress;
        logLine(" WexPost - %s via %u:%u/%u.%u - %s\n", request.replyAddress.c_str(), via.zone,
                via.net, via.node, via.point, request.replyToName.c_str());
    }
}

}  // namespace

bool isRobotName(std::string_view name) {
    return equalsIgnoreCase(name, "wexpost") || equalsIgnoreCase(name, "wex-post");
}

void writeDisposition(NetMessageRecord &record) {
    const Settings &config = settings();
    if (config.debug) {
        record.disposition = WEXPOST_DISPOSITION_KEEP;
    } else if (config.killOrig) {
        record.disposition = WEXPOST_DISPOSITION_DELETE;
    } else {
        record.disposition = WEXPOST_DISPOSITION_RECEIVED;
        record.header->attributes |= WEXPOST_ATTR_RECEIVED;
    }
}

bool isPlainMailAddress(std::string_view text) {
    constexpr std::string_view kForbidden = ",<>()\"'\\:;[]%!";
    const std::size_t at = text.find('@');
    if (text.size() > kReplyFieldCapacity || at == 0 || at == std::string_view::npos ||
        at + 1 == text.size() || text.find('@', at + 1) != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return c > ' ' && c < '\x7F' && kForbidden.find(c) == std::string_view::npos;
    });
}

ReplyLines parseReplyLines(const char *controlInfo, RequestState &request) {
    request.replyAddress.clear();
    request.replyToName.clear();
    request.replyToAddress = NetAddress{};
    if (controlInfo == nullptr) return ReplyLines::NoAddress;

    // The first line of each kind: the keyword and the one character behind
    // it are skipped.
    std::optional<std::string_view> address;
    std::optional<std::string_view> replyTo;
    std::string_view rest(controlInfo);
    while (!rest.empty() && (!address || !replyTo)) {
        if (rest.front() == '\x01') rest.remove_prefix(1);
        const std::size_t end = std::min(rest.find('\x01'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end);
        if (startsWithIgnoreCase(line, "REPLYADDR")) {
            if (!address) address = line.size() > 10 ? line.substr(10) : "";
        } else if (startsWithIgnoreCase(line, "REPLYTO")) {
            if (!replyTo) replyTo = line.size() > 8 ? line.substr(8) : "";
        }
    }

    // Everything behind the first blank of REPLYTO is the name.
    const std::size_t blank = replyTo ? replyTo->find(' ') : std::string_view::npos;
    const std::string_view name =
        blank == std::string_view::npos ? std::string_view{} : replyTo->substr(blank + 1);
    if (!address || address->empty()) return ReplyLines::NoAddress;
    if (name.empty()) return ReplyLines::NoReplyTo;
    if (!isPlainMailAddress(*address)) return ReplyLines::BadAddress;
    const std::optional<NetAddress> gatewayAddress = parseAddress(replyTo->substr(0, blank));
    const bool nameIsText =
        name.size() <= kReplyFieldCapacity && std::none_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < ' ' || c == '\x7F';
        });
    if (!gatewayAddress || !nameIsText) return ReplyLines::BadReplyTo;

    request.replyAddress = *address;
    request.replyToAddress = *gatewayAddress;
    request.replyToName = name;
    return ReplyLines::Complete;
}

void handleNetMessage(NetMessageRecord &record) {
    if (record.header == nullptr || !isRobotName(loadField(record.header->toName))) {
        closeConsole();
        return;
    }
    writeDisposition(record);
    if (record.body == nullptr) return;
    const MessageHeader &header = *record.header;

    // Mail from another robot is never answered: two robots would answer each
    // other forever.
    if (isRobotName(loadField(header.fromName))) {
        logNotAnswered(header, "mail from another robot");
        return;
    }

    RequestState request;
    request.message = &record;
    request.requesterKind = sameAddress(header.origin, settings().gateway) ? RequesterKind::Gateway
                                                                           : RequesterKind::Direct;
    if (request.requesterKind == RequesterKind::Gateway) {
        switch (parseReplyLines(record.controlInfo, request)) {
            case ReplyLines::Complete:
                break;
            case ReplyLines::NoAddress:
                logNotAnswered(header, "gateway mail without a REPLYADDR line");
                return;
            case ReplyLines::NoReplyTo:
                logNotAnswered(header, "gateway mail without a REPLYTO line with a name");
                return;
            // The values are not logged: they may hold anything, line ends included.
            case ReplyLines::BadAddress:
                logNotAnswered(header, "REPLYADDR is not one plain address", '!');
                return;
            case ReplyLines::BadReplyTo:
                logNotAnswered(header, "REPLYTO is not an address and a name", '!');
                return;
        }
    }
    logRequest(request, header);
    runCommandLoop(request);
}

}  // namespace wexpost
