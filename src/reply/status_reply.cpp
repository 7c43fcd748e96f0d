/*
 * Answers a status request with one mail, whose body is composed from the permissions, closed with
 * the shared tear line and handed to WriteReply.
 */
#include "reply/status_reply.h"

#include <array>
#include <string>

#include "reply/reply_texts.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

constexpr std::array<std::string_view, 10> kLevelNames = {
    "Disgrace", "Limited", "Normal", "Worthy",    "Privil",
    "Favored",  "Extra",   "Clerk",  "AsstSysop", "Sysop",
};

}  // namespace

std::string_view levelName(std::int32_t level) {
    if (level < 0) return "None";  // no "maxlevel=": no file area is open to the requester
    // Levels 0 to 9 index the table, so 10 is the first "Twit". Negative levels must be gone by
    // now, since the cast below would turn them into huge indexes.
    if (level >= static_cast<std::int32_t>(kLevelNames.size())) return "Twit";
    return kLevelNames[static_cast<std::size_t>(level)];
}

CommandState replyStatus(const RequestState &request, const Permissions &permissions) {
    dropReplyOnOutOfMemory([&] {
        std::string body = "You can read from ";
        body += permissions.readList;
        body += "\rYou can not read from ";
        body += permissions.noReadList;
        body += "\rYour Maxfiles-Level is ";
        body += levelName(permissions.maxLevel);
        body += "\rYour Limit is ";
        body += std::to_string(permissions.byteLimit);
        body += " Bytes\r\r";
        body += kTearLine;
        WriteReply(request, "your status request", body, 0);
    });
    // Returned even when the reply was dropped or could not be written.
    return CommandState::NextLine;
}

}  // namespace wexpost
