#include "platform/file_status.h"
#include "request/file_resolution.h"

namespace wexpost {

RequestStep testFileExists(std::string_view filePath) {
    // Only a regular file can be sent: a directory counts as not found.
    const std::optional<platform::FileStatus> status = platform::queryPathInfo(filePath);
    return status && status->regular ? RequestStep::ChooseDelivery : RequestStep::NotFound;
}

}  // namespace wexpost
