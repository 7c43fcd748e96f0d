#include "platform/system_files.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/drive_map.h"

namespace wexpost::platform {

std::optional<std::filesystem::path> mapSystemPath(std::string_view systemPath) {
    // A file-system path ends at a NUL: what follows it would be lost.
    if (systemPath.find('\0') != std::string_view::npos) return std::nullopt;
    const char *drives = std::getenv("WEXPOST_DRIVES");
    return mapPath(systemPath, DriveTable::parse(drives != nullptr ? drives : ""));
}

std::optional<InputFile> openFile(std::string_view systemPath, InputFile::Sharing sharing) {
    const std::optional<std::filesystem::path> path = mapSystemPath(systemPath);
    if (!path) return std::nullopt;
    return InputFile::open(*path, sharing);
}

std::optional<FileIdentity> identityAt(std::string_view systemPath) {
    const std::optional<std::filesystem::path> path = mapSystemPath(systemPath);
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0) return std::nullopt;
    return identityOf(info);
}

}  // namespace wexpost::platform
