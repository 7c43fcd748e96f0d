/*
 * Takes one net-mail message from the recipient check to the command loop. handleNetMessage leaves
 * the disposition of mail for other names alone and sets it for the robot's own mail. It then
 * turns away mail from robots and gateway mail with faulty reply lines through logNotAnswered, and
 * passes the rest to runCommandLoop as a RequestState. The settings decide the disposition and, by
 * the gateway address, how the sender is classed.
 */
#include "plugin/intake.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/ascii.h"
#include "base/byte_coding.h"
#include "base/fido_address.h"
#include "base/log_text.h"
#include "core/log.h"
#include "core/settings.h"
#include "request/command_log.h"
#include "request/command_loop.h"

namespace wexpost {
namespace {

// The line feed that ends the handling of every message the robot does not
// answer with a refusal.
void closeConsole() {
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The texts of the mail stand in the line as the log quotes them.
void logRequest(const RequestState &request, const MessageHeader &header) {
    // The gateway branch prints fields that parseReplyLines fills, so it may run only after a
    // Complete result; a direct sender is taken from the message header.
    if (request.requesterKind == RequesterKind::Direct) {
        const std::string sender = quoteForLog(loadField(header.fromName));
        logLine(" WexPost - %s, %u:%u/%u.%u", sender.c_str(), header.origin.zone, header.origin.net,
                header.origin.node, header.origin.point);
    } else {
        const NetAddress &via = request.replyToAddress;
        const std::string address = quoteForLog(request.replyAddress);
        const std::string name = quoteForLog(request.replyToName);
        logLine(" WexPost - %s via %u:%u/%u.%u - %s\n", address.c_str(), via.zone, via.net,
                via.node, via.point, name.c_str());
    }
}

}  // namespace

bool isRobotName(std::string_view name) {
    return equalsIgnoreCase(name, "wexpost") || equalsIgnoreCase(name, "wex-post");
}

void writeDisposition(NetMessageRecord &record) {
    const Settings &config = settings();
    // Debug is tested first, so a message is kept even when killOrig is set as well.
    if (config.debug) {
        record.disposition = WEXPOST_DISPOSITION_KEEP;
    } else if (config.killOrig) {
        record.disposition = WEXPOST_DISPOSITION_DELETE;
    } else {
        record.disposition = WEXPOST_DISPOSITION_RECEIVED;
        // Needs a header that is not null, which handleNetMessage checks before the call. The bit
        // is OR-ed in so that the other attributes stay.
        record.header->attributes |= WEXPOST_ATTR_RECEIVED;
    }
}

void handleNetMessage(NetMessageRecord &record) {
    // The null test must come first, since loadField reads through the header.
    if (record.header == nullptr || !isRobotName(loadField(record.header->toName))) {
        closeConsole();
        return;
    }
    writeDisposition(record);
    // The disposition is already written at this point, so mail to the robot without a body is
    // still disposed of, though nothing is run for it.
    if (record.body == nullptr) return;
    const MessageHeader &header = *record.header;

    // Mail from another robot is never answered: two robots would answer each
    // other forever.
    if (isRobotName(loadField(header.fromName))) {
        logNotAnswered(header, "mail from another robot");
        return;
    }

    RequestState request;
    // This is a pointer to the caller's record, not a copy, so the request must not outlive the
    // call.
    request.message = &record;
    // The origin alone decides the kind. REPLYADDR and REPLYTO lines in mail from other addresses
    // are not read.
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
