/*
 * Builds the short messages that tell a requester why a request was not carried out. Each function
 * hands a subject and a lambda for the text to sendFixedReply, which adds the tear line and calls
 * WriteReply. The functions that return a RequestStep give Done whatever became of the reply, so a
 * caller cannot learn from them whether it was written. Lines of the text end in a bare CR.
 */
#include "reply/fixed_replies.h"

#include <string>

#include "reply/echoed_text.h"
#include "reply/reply_texts.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

// Writes one fixed reply: the built text, then the tear line. The caller's
// result is the same whether or not the reply could be written.
template <typename BuildBody>
void sendFixedReply(const RequestState &request, std::string_view subject, BuildBody build) {
    // The text is built inside this call, not before it, so that memory running out in build() is
    // handled like a failure in writing.
    dropReplyOnOutOfMemory([&] {
        std::string body = build();
        body += kTearLine;
        WriteReply(request, subject, body, 0);
    });
}

}  // namespace

// The path comes from the request, so it goes through echoedText before it stands in the reply; a
// control byte in it shows as "?".
RequestStep replyNotFound(const RequestState &request, std::string_view path) {
    sendFixedReply(request, "File not found!", [&] {
        return "Your wexpost-request for " + echoedText(path) +
               " was not successful,\rbecause the requested file was not found!\r\r"
               "Maybe you should order a new index...\r\r";
    });
    return RequestStep::Done;
}

RequestStep replyAccessViolation(const RequestState &request, std::string_view path) {
    sendFixedReply(request, "Access violation!", [&] {
        return "Your wexpost-request for " + echoedText(path) +
               " was not successful,\rbecause of an access violation!\r\r";
    });
    // Done means that the refusal has been dealt with, not that a file was sent.
    return RequestStep::Done;
}

RequestStep replyBadPartList(const RequestState &request, std::string_view path,
                             std::string_view list, std::uint64_t parts,
                             std::optional<std::uint32_t> partSize) {
    sendFixedReply(request, "Bad parts list!", [&] {
        std::string body = "Your wexpost-request for " + std::string(path) + ", part list " +
                           std::string(list) + ", was not successful,\r";
        // No part size means that the file goes out as an attach, so the count in parts is left
        // unused and the text asks for a request without a list.
        if (!partSize)
            return body +
                   "because the file is sent whole, as a file attach:\r"
                   "ask for it without a list of parts.\r\r";
        // With parts 3 and partSize 20000 the text reads "cut into 3 parts at the part size of
        // 20000 Bytes" and "numbered from 1 to 3"; a count of 1 takes the singular "part".
        const std::string count = std::to_string(parts);
        const std::string cut = "because the file is cut into " + count +
                                (parts == 1 ? " part" : " parts") + " at the part size of " +
                                std::to_string(*partSize) + " Bytes,\r";
        const std::string numbered =
            "numbered from 1 to " + count + " (the size command sets the part size).\r";
        return body + cut + numbered + "Ask for parts by number, for instance 3 or 3,5-7.\r\r";
    });
    return RequestStep::Done;
}

void replyDenied(const RequestState &request) {
    // The text is constant and repeats nothing of the request, so it needs no echoedText.
    sendFixedReply(request, "your wexpost request", [] {
        return std::string(
            "Your wexpost-request has been denied!\r\r"
            "You are not allowed to use wexpost on this site,\r"
            "contact wexpost-adm for further questions!\r\r");
    });
}

void replyTooManyReplies(const RequestState &request, std::string_view path,
                         std::uint32_t maxReplies) {
    sendFixedReply(request, "Too many replies!", [&] {
        // An empty path stands for the mail as a whole: the sentence then begins "Your
        // wexpost-request has been stopped!" without naming a file.
        const std::string opening = path.empty() ? std::string("Your wexpost-request")
                                                 : "Your wexpost-request for " + echoedText(path);
        return opening + " has been stopped!\r\rYou are not allowed to receive more than " +
               std::to_string(maxReplies) +
               " messages per mail,\rso the rest of your mail has not been carried out.\r"
               "Ask for fewer files, or for larger parts with the size command,\r"
               "contact wexpost-adm for further questions!\r\r";
    });
}

RequestStep replyLimitViolation(const RequestState &request, std::string_view path,
                                std::int32_t limit) {
    // The limit is printed as a plain number of bytes for the whole mail, so 500000 gives "more
    // than 500000 Bytes per mail", not a limit for the one file named.
    sendFixedReply(request, "Limit violation!", [&] {
        return "Your wexpost-request for " + echoedText(path) +
               " has been denied!\r\rYou are not allowed to request more than " +
               std::to_string(limit) +
               " Bytes per mail,\rcontact wexpost-adm for further questions!\r\r";
    });
    return RequestStep::Done;
}

void replyQuotaExceeded(const RequestState &request, std::string_view path,
                        std::string_view quota) {
    sendFixedReply(request, "Daily quota exceeded!", [&] {
        const std::string what =
            path.empty() ? "Your wexpost-request" : "Your wexpost-request for " + echoedText(path);
        // The quota is put in as it comes, between "more than" and a full stop, so the caller must
        // pass a phrase with its unit and no closing stop: "5 files" gives "You are not allowed
        // more than 5 files."
        return what + " has been denied!\r\rYou are not allowed more than " + std::string(quota) +
               ".\rThe day turns at 00:00 UTC; then you may request again.\r"
               "Contact wexpost-adm for further questions!\r\r";
    });
}

}  // namespace wexpost
