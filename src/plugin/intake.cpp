#include "plugin/intake.h"

#include <cstdio>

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

void parseReplyLines(const char *controlInfo, RequestState &request) {
    request.replyAddress.clear();
    request.replyToName.clear();
    request.replyToAddress = NetAddress{};
    if (controlInfo == nullptr || *controlInfo == '\0') return;

    std::string_view rest(controlInfo);
    if (rest.front() == '\x01') rest.remove_prefix(1);
    while (true) {
        const std::size_t end = rest.find('\x01');
        const std::string_view line = rest.substr(0, end);
        if (startsWithIgnoreCase(line, "REPLYADDR")) {
            // The keyword and the one character behind it are skipped.
            request.replyAddress =
                cutToField(line.size() > 10 ? line.substr(10) : "", kReplyFieldCapacity);
        } else if (startsWithIgnoreCase(line, "REPLYTO")) {
            const std::string_view value = line.size() > 8 ? line.substr(8) : "";
            const std::size_t blank = value.find(' ');
            request.replyToAddress = parseAddressLeniently(value.substr(0, blank));
            request.replyToName = blank == std::string_view::npos
                                      ? ""
                                      : cutToField(value.substr(blank + 1), kReplyFieldCapacity);
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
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
        parseReplyLines(record.controlInfo, request);
        if (request.replyAddress.empty() || request.replyToName.empty()) {
            logNotAnswered(header, request.replyAddress.empty()
                                       ? "gateway mail without a REPLYADDR line"
                                       : "gateway mail without a REPLYTO line with a name");
            return;
        }
    }
    logRequest(request, header);
    runCommandLoop(request);
}

}  // namespace wexpost
