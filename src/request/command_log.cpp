#include "request/command_log.h"

#include "base/byte_coding.h"
#include "base/fido_address.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/system_files.h"
#include "reply/part_plan.h"

namespace wexpost {
namespace {

std::string senderText(const MessageHeader &header) {
    return std::string(loadField(header.fromName)) + ", " + formatAddress(header.origin);
}

// Runs `write`; a line that cannot be built for want of memory is lost, and
// the request goes on without it.
template <typename Write>
void logOrLose(Write write) noexcept {
    try {
        write();
    } catch (...) {
    }
}

constexpr std::string_view kTooManyReplies = "too many replies, the mail ends here";

std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? one : many;
    return text;
}

}  // namespace

std::string requesterText(const RequestState &request) {
    if (request.requesterKind == RequesterKind::Gateway)
        return request.replyAddress + " via " + formatAddress(request.replyToAddress) + " - " +
               request.replyToName;
    const MessageHeader *header = request.message != nullptr ? request.message->header : nullptr;
    return header != nullptr ? senderText(*header) : std::string("?");
}

void CommandLog::command(std::string_view word, std::string_view object, std::string_view outcome) {
    std::string line = " ";
    line += word;
    line += " for ";
    line += requesterText(request_);
    if (!object.empty()) {
        line += ": ";
        line += object;
    }
    line += " -> ";
    line += outcome;
    logText(line);
}

void CommandLog::get(std::string_view path, RequestStep outcome, std::int64_t bytes,
                     std::int32_t limit, std::string_view why) {
    ++commands_;
    const bool sent = outcome == RequestStep::SendEncoded || outcome == RequestStep::SendAttached;
    if (sent) {
        ++files_;
        bytes_ += bytes;
    }
    logOrLose([&] { command("get", path, getOutcome(outcome, bytes, limit, why)); });
}

std::string CommandLog::getOutcome(RequestStep outcome, std::int64_t bytes, std::int32_t limit,
                                   std::string_view why) {
    std::string text;
    switch (outcome) {
        case RequestStep::SendEncoded:
        case RequestStep::SendAttached:
            text = outcome == RequestStep::SendAttached
                       ? std::string("attached")
                       : "sent as " + counted(static_cast<std::int64_t>(
                                                  planParts(static_cast<std::uint64_t>(bytes),
                                                            settings().partSize)
                                                      .parts),
                                              "part", "parts");
            text += ", " + counted(bytes, "byte", "bytes");
            break;
        case RequestStep::NotFound:
            text = "not found";
            break;
        case RequestStep::AccessViolation:
            text = "access violation";
            if (!why.empty()) text += " (" + std::string(why) + ")";
            break;
        case RequestStep::TooManyReplies:
            text = kTooManyReplies;
            break;
        case RequestStep::LimitViolation:
            text = "limit violation, " + counted(bytes, "byte", "bytes") + " (limit " +
                   counted(limit, "byte", "bytes") + " per mail)";
            break;
        default:
            text = "not answered";
            break;
    }
    return text;
}

void CommandLog::help() {
    ++commands_;
    logOrLose([&] {
        const std::string &path = settings().helpPath;
        if (path.empty())
            command("help", "", "not answered (no help file configured)");
        else if (!platform::openFile(path))
            command("help", path, "not answered (cannot read the help file)");
        else
            command("help", "", "sent");
    });
}

void CommandLog::tooManyReplies(std::string_view word) {
    ++commands_;
    logOrLose([&] { command(word, "", kTooManyReplies); });
}

void CommandLog::status() {
    ++commands_;
    logOrLose([&] { command("status", "", "sent"); });
}

void CommandLog::size(std::string_view argument) {
    ++commands_;
    logOrLose([&] {
        command("size", argument, "parts of " + counted(settings().partSize, "byte", "bytes"));
    });
}

void CommandLog::listing(std::string_view word, std::string_view argument,
                         std::string_view outcome) {
    ++commands_;
    logOrLose([&] { command(word, argument, outcome); });
}

void CommandLog::denied() {
    logOrLose([&] { logText(" request from " + requesterText(request_) + " -> denied"); });
}

void CommandLog::done() {
    logOrLose([&] {
        logText(" request from " + requesterText(request_) + " -> done, " +
                counted(commands_, "command", "commands") + ", " +
                counted(files_, "file sent", "files sent") + ", " +
                counted(bytes_, "byte", "bytes"));
    });
}

void logNotAnswered(const MessageHeader &header, std::string_view why, char mark) {
    logOrLose([&] {
        logText(mark + ("request from " + senderText(header) + " -> not answered (" +
                        std::string(why) + ")"));
    });
}

}  // namespace wexpost
