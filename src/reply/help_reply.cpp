#include "reply/help_reply.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "core/settings.h"
#include "platform/system_files.h"
#include "reply/reply_texts.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

constexpr std::size_t kHelpTextLimit = 65000;  // bytes of help text, counted as read

// The help file read as text (a carriage return before a line feed dropped),
// at most kHelpTextLimit bytes of it. A Ctrl-Z that is the file's last byte
// is not text; NUL bytes, which would end the message text early, are left
// out.
std::string readHelpText(InputFile &file) {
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
    auto file = platform::openFile(path);
    if (!file) return CommandState::NextLine;
    dropReplyOnOutOfMemory([&] {
        std::string body = readHelpText(*file);
        // The message's lines end with a carriage return alone.
        std::replace(body.begin(), body.end(), '\n', '\r');
        body += '\r';
        body += kTearLine;
        WriteReply(request, "your help request", body, 0);
    });
    return CommandState::NextLine;
}

}  // namespace wexpost
