// The help reply: the help file's text with the tear line.
#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <string>

#include "host/settings.h"
#include "platform/input_file.h"
#include "reply/fixed_replies.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

constexpr std::size_t kHelpTextLimit = 65000;  // bytes of help text, counted as read

// The help file read as text (a carriage return before a line feed dropped),
// at most kHelpTextLimit bytes of it. A Ctrl-Z that is the file's last byte
// is not text; NUL bytes, which would end the message text early, are left
// out.
std::string readHelpText(platform::InputFile &file) {
    std::string text;
    while (text.size() < kHelpTextLimit) {
        std::optional<std::string> piece = file.readLine(kHelpTextLimit - text.size());
        if (!piece) break;
        std::erase(*piece, '\0');
        text += *piece;
    }
    if (!text.empty() && text.back() == '\x1A' && !file.readLine(1)) text.pop_back();
    return text;
}

}  // namespace

CommandState replyHelp(const RequestState &request) {
    const std::string &path = settings().helpPath;
    if (path.empty()) return CommandState::NextLine;
    auto file = platform::InputFile::open(path);
    if (!file) return CommandState::NextLine;
    try {
        std::string body = readHelpText(*file);
        body += "\r--- ";
        body += kVersion;
        // The message's lines end with a carriage return alone.
        std::replace(body.begin(), body.end(), '\n', '\r');
        WriteReply(request, "your help request", body, 0);
    } catch (const std::bad_alloc &) {
        // No memory for the text: no reply.
    }
    return CommandState::NextLine;
}

}  // namespace wexpost
