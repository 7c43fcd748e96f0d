/*
 * Maps system paths through the drive table, parsed from the environment at each call, and opens
 * or identifies what they name. mapLiterally keeps a mapping that changed no component together
 * with the drive text behind it, and the identityAt that takes it then needs only a text
 * comparison and one stat.
 */
#include "platform/system_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "base/drive_map.h"
#include "base/system_path.h"

namespace wexpost::platform {

std::string drivesText() {
    const char *drives = std::getenv("WEXPOST_DRIVES");
    return drives != nullptr ? drives : "";
}

std::optional<std::filesystem::path> mapSystemPath(std::string_view systemPath) {
    // A file-system path ends at a NUL: what follows it would be lost.
    if (systemPath.find('\0') != std::string_view::npos) return std::nullopt;
    return mapPath(systemPath, DriveTable::parse(drivesText()));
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

std::optional<LiteralMapping> mapLiterally(std::string_view systemPath) {
    if (systemPath.find('\0') != std::string_view::npos) return std::nullopt;
    // Read once, so that the text kept in the result is the very one the table was parsed from.
    std::string drives = drivesText();
    const DriveTable table = DriveTable::parse(drives);
    const std::optional<std::filesystem::path> mapped = mapPath(systemPath, table);
    if (!mapped) return std::nullopt;
    // Rebuilds the path without looking at the disk, to compare it with the mapped one. With
    // neither drive nor leading separator it starts empty and stays relative.
    std::filesystem::path literal;
    std::string_view rest = systemPath;
    if (hasDrive(systemPath)) {
        literal = *table.root(systemPath[0]);  // mapped: the drive has a directory
        rest.remove_prefix(2);
    } else if (!rest.empty() && isPathSeparator(rest.front())) {
        literal = "/";
    }
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find_first_of("/\\"), rest.size());
        const std::string_view part = rest.substr(0, end);
        if (part == "." || part == "..") return std::nullopt;
        if (!part.empty()) literal /= std::string(part);
        // After the last component there is no separator to skip, and the limit keeps the removal
        // within the view: for "a", end + 1 is 2 but only 1 is left.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // A difference means that a component was found under another spelling, which depends on the
    // directory's entries and so can't be relied on later.
    if (literal != *mapped) return std::nullopt;
    return LiteralMapping{std::move(drives), mapped->string()};
}

std::optional<FileIdentity> identityAt(const LiteralMapping &mapping) {
    struct stat info {};
    // The whole text is compared, so a change to another drive's entry also gives nullopt.
    if (drivesText() != mapping.drives || ::stat(mapping.path.c_str(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

}  // namespace wexpost::platform
