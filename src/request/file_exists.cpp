#include "request/file_exists.h"

#include "platform/file_status.h"

namespace wexpost {

RequestStep testFileExists(std::string_view filePath) {
    // Only a regular file can be sent: a directory counts as not found.
    const std::optional<platform::FileStatus> status = platform::queryPathInfo(filePath);
    return status && status->regular ? RequestStep::ChooseDelivery : RequestStep::NotFound;
}

}  // namespace wexpost
