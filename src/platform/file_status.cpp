/*
 * Maps a system path and condenses one stat() of it into a FileStatus.
 */
#include "platform/file_status.h"

#include <sys/stat.h>

#include "platform/system_files.h"

namespace wexpost::platform {

std::optional<FileStatus> queryPathInfo(std::string_view systemPath) {
    const std::optional<std::filesystem::path> path = mapSystemPath(systemPath);
    if (!path) return std::nullopt;
    struct stat info {};
    // Links are followed, so a link is reported as its target, and a dangling one gives nullopt
    // like any other failure.
    if (::stat(path->c_str(), &info) != 0) return std::nullopt;
    FileStatus status;
    status.regular = S_ISREG(info.st_mode);
    status.directory = S_ISDIR(info.st_mode);
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    return status;
}

}  // namespace wexpost::platform
