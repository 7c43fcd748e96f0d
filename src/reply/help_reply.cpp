// The help reply: the help file's text with the tear line.
#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <string>

#include "host/settings.h"
#include "platform/input_file.h"
#include "reply/fixed_replies.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

constexpr std::size_t kHelpTextLimit = 65000;  // bytes of help text, counted as read

// Collects the text of a file read as text: a carriage return directly
// followed by a line feed becomes the line feed alone, a Ctrl-Z that is the
// file's last byte is dropped, and so are NUL bytes, which would end the
// message text early. Stops at `limit` bytes of text.
class TextCollector {
public:
    explicit TextCollector(std::size_t limit) : limit_(limit) { text_.reserve(limit); }

    // False once the text is full.
    bool take(char c) {
        if (pendingReturn_) {
            pendingReturn_ = false;
            if (c == '\n') return emit('\n');
            if (!emit('\r')) return false;
        }
        if (pendingCtrlZ_) {
            pendingCtrlZ_ = false;
            if (!emit('\x1A')) return false;
        }
        if (c == '\r') {
            pendingReturn_ = true;
        } else if (c == '\x1A') {
            pendingCtrlZ_ = true;
        } else if (c != '\0') {
            return emit(c);
        }
        return true;
    }

    // The text, once the file has ended: a pending carriage return stays, a
    // pending Ctrl-Z was the last byte and goes.
    std::string finish() {
        if (pendingReturn_) emit('\r');
        return std::move(text_);
    }

    bool full() const { return text_.size() >= limit_; }

private:
    bool emit(char c) {
        if (full()) return false;
        text_.push_back(c);
        return !full();
    }

    std::size_t limit_;
    std::string text_;
    bool pendingReturn_ = false;
    bool pendingCtrlZ_ = false;
};

std::string readHelpText(platform::InputFile &file) {
    TextCollector collector(kHelpTextLimit);
    std::array<std::byte, 8192> chunk;
    while (!collector.full()) {
        const std::size_t count = file.read(chunk);
        if (count == 0) break;
        for (std::size_t i = 0; i < count; ++i) {
            if (!collector.take(static_cast<char>(chunk[i]))) break;
        }
    }
    return collector.finish();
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
