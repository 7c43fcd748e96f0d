#include "reply/attached_delivery.h"

#include <array>
#include <cstddef>
#include <string>

#include "core/settings.h"
#include "reply/byte_limit.h"
#include "reply/reply_texts.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

// A file-attach message names its file in the subject (FTS-0001), so the
// path must fit that field whole.
constexpr std::size_t kSubjectCapacity = sizeof(MessageHeader::subject) - 1;
constexpr std::uint32_t kAttachBits = WEXPOST_ATTR_FILE_ATTACHED | WEXPOST_ATTR_HOLD;

// Whether the file gives its first byte (an empty file has none to give).
bool readable(InputFile &file) {
    if (file.size() == 0) return true;
    std::array<std::byte, 1> first;
    return file.read(first) == first.size();
}

}  // namespace

RequestStep sendFileAttached(const RequestState &request, InputFile &file, std::string_view path,
                             std::int64_t &byteTotal, std::int32_t limit) {
    if (path.size() > kSubjectCapacity || !readable(file)) return RequestStep::NotFound;
    const std::uint64_t size = file.size();
    RequestStep step = RequestStep::Done;
    dropReplyOnOutOfMemory([&] {
        const std::string body = "\r" + std::string(kTearLine);  // an empty line, the tear line
        if (!countAgainstLimit(path, size, byteTotal, limit)) {
            step = RequestStep::LimitViolation;
            return;
        }
        WriteReply(request, path, body, kAttachBits);
    });
    return step;
}

}  // namespace wexpost
