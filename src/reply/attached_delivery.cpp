#include "reply/attached_delivery.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "base/log_text.h"
#include "core/log.h"
#include "core/settings.h"
#include "reply/byte_limit.h"
#include "reply/reply_texts.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

// A file-attach message names its file in the subject (FTS-0001), so the
// path must fit that field whole, or travel in the control line.
constexpr std::size_t kSubjectCapacity = sizeof(MessageHeader::subject) - 1;
constexpr std::uint32_t kAttachBits = WEXPOST_ATTR_FILE_ATTACHED | WEXPOST_ATTR_HOLD;

// Whether the file gives its first byte (an empty file has none to give).
bool readable(InputFile &file) {
    if (file.size() == 0) return true;
    std::array<std::byte, 1> first;
    return file.read(first) == first.size();
}

bool holdsControl(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

bool hostWritesFlowLines() {
    const char *outbound = std::getenv("WEXPOST_OUTBOUND");
    return outbound != nullptr && *outbound != '\0';
}

std::string attachRefusal(std::string_view spelled, bool flowLines) {
    const std::size_t slash = spelled.rfind('/');
    const std::string_view base =
        slash == std::string_view::npos ? spelled : spelled.substr(slash + 1);
    if (base.empty()) return "it has no file name";
    if (base.size() > kSubjectCapacity) return "its name is longer than 71 characters";
    if (base.find_first_of(" ,") != std::string_view::npos)
        return "its name holds a blank or a comma";
    // A flow line or a subject ends at a control character.
    if (holdsControl(spelled)) return "its path holds a control character";
    if (flowLines) return {};
    if (spelled.size() > kSubjectCapacity)
        return "its path is longer than 71 characters and no outbound is configured";
    if (spelled.find_first_of(" ,") != std::string_view::npos)
        return "its path holds a blank or a comma and no outbound is configured";
    return {};
}

RequestStep sendFileAttached(const RequestState &request, InputFile &file, std::string_view path,
                             std::string_view spelled, std::int64_t &byteTotal,
                             std::int32_t limit) {
    if (!readable(file)) return RequestStep::NotFound;
    const std::string refusal = attachRefusal(spelled, hostWritesFlowLines());
    if (!refusal.empty()) {
        logText(" WEXPost - cannot attach " + quoteForLog(path) + ": " + refusal);
        return RequestStep::NotFound;
    }
    const std::uint64_t size = file.size();
    RequestStep step = RequestStep::Done;
    dropReplyOnOutOfMemory([&] {
        const std::string body = "\r" + std::string(kTearLine);  // an empty line, the tear line
        if (!countAgainstLimit(path, size, byteTotal, limit)) {
            step = RequestStep::LimitViolation;
            return;
        }
        if (path.size() <= kSubjectCapacity) {
            WriteReply(request, path, body, kAttachBits);
            return;
        }
        // The base name stands in the subject, as the tosser would leave it.
        const std::string control = "\x01" WEXPOST_ATTACH_CONTROL + std::string(path);
        const std::size_t slash = spelled.rfind('/');
        WriteReply(request, std::string_view(spelled).substr(slash + 1), body, kAttachBits,
                   control);
    });
    return step;
}

}  // namespace wexpost
