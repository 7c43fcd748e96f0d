#include "reply/fixed_replies.h"

#include <new>
#include <string>

#include "host/settings.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

// Writes one fixed reply. A body that cannot be built (no memory) sends
// nothing; the caller's result stays the same.
template <typename BuildBody>
void sendFixedReply(const RequestState &request, std::string_view subject, BuildBody build) {
    try {
        std::string body = build();
        body += "--- ";
        body += kVersion;
        WriteReply(request, subject, body, 0);
    } catch (const std::bad_alloc &) {
    }
}

}  // namespace

RequestStep replyNotFound(const RequestState &request, std::string_view path) {
    sendFixedReply(request, "File not found!", [&] {
        return "Your wexpost-request for " + std::string(path) +
               " was not successful,\rbecause the requested file was not found!\r\r"
               "Maybe you should order a new index...\r\r";
    });
    return RequestStep::Done;
}

RequestStep replyAccessViolation(const RequestState &request, std::string_view path) {
    sendFixedReply(request, "Access violation!", [&] {
        return "Your wexpost-request for " + std::string(path) +
               " was not successful,\rbecause of an access violation!\r\r";
    });
    return RequestStep::Done;
}

void replyDenied(const RequestState &request) {
    sendFixedReply(request, "your wexpost request", [] {
        return std::string(
            "Your wexpost-request has been denied!\r\r"
            "You are not allowed to use wexpost on this site,\r"
            "contact wexpost-adm for further questions!\r\r");
    });
}

RequestStep replyLimitViolation(const RequestState &request, std::string_view path,
                                std::int32_t limit) {
    sendFixedReply(request, "Limit violation!", [&] {
        return "Your wexpost-request for " + std::string(path) +
               " has been denied!\r\rYou are not allowed to request more than " +
               std::to_string(limit) +
               " Bytes per mail,\rcontact wexpost-adm for further questions!\r\r";
    });
    return RequestStep::Done;
}

}  // namespace wexpost
