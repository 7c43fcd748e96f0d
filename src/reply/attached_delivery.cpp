// A file as one file-attach message to a direct requester.
#include <array>
#include <cstddef>
#include <new>
#include <string>

#include "host/settings.h"
#include "platform/input_file.h"
#include "reply/delivery_common.h"
#include "reply/file_delivery.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

// A file-attach message names its file in the subject (FTS-0001), so the
// path must fit that field whole.
constexpr std::size_t kSubjectCapacity = sizeof(MessageHeader::subject) - 1;
constexpr std::uint32_t kAttachBits = WEXPOST_ATTR_FILE_ATTACHED | WEXPOST_ATTR_HOLD;

// Whether the file gives its first byte (an empty file has none to give).
bool readable(platform::InputFile &file) {
    if (file.size() == 0) return true;
    std::array<std::byte, 1> first;
    return file.read(first) == first.size();
}

}  // namespace

RequestStep sendFileAttached(const RequestState &request, std::string_view path,
                             std::int64_t &byteTotal, std::int32_t limit) {
    if (path.size() > kSubjectCapacity) return RequestStep::NotFound;
    std::uint64_t size = 0;
    {
        auto file = platform::InputFile::open(path);
        if (!file || !readable(*file)) return RequestStep::NotFound;
        size = file->size();
    }
    try {
        std::string body = "\r--- ";
        body += kVersion;
        if (!countAgainstLimit(path, size, byteTotal, limit)) return RequestStep::LimitViolation;
        WriteReply(request, path, body, kAttachBits);
    } catch (const std::bad_alloc &) {
        // No memory for the body: nothing sent.
    }
    return RequestStep::Done;
}

}  // namespace wexpost
