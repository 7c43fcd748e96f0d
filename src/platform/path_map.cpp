/*
 * Turns a system path into a file-system path by taking a starting directory and appending the
 * components one at a time. The start is the drive's directory, "/" for a leading separator, or
 * empty for a relative path. Each component is looked up in the path built so far, so the result
 * depends on what lies on the disk at the time of the call.
 */
#include "platform/path_map.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system_path.h"

namespace wexpost::platform {
namespace fs = std::filesystem;
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The directory that WEXPOST_DRIVES ("c=/srv/files;d=/mnt/cdrom") gives a
// drive letter.
std::optional<fs::path> driveRoot(char letter) {
    const char *map = std::getenv("WEXPOST_DRIVES");
    if (map == nullptr) return std::nullopt;
    std::string_view rest(map);
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        // The first usable entry for the letter wins. One without a directory ("c=") is passed
        // over, so in "c=;C=/srv" the second gives c its directory.
        if (entry.size() >= 2 && entry[1] == '=' && lower(entry[0]) == lower(letter) &&
            entry.size() > 2)
            return fs::path(std::string(entry.substr(2)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further separator the end is the path's size, so start then passes it and the
        // loop stops. Empty pieces are dropped: "a//b\" gives "a" and "b".
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Appends one component to `base`: the exact name when it exists, else the
// first entry (in name order) that differs only in case, else the name as is.
fs::path appendMatching(const fs::path &base, const std::string &name) {
    fs::path exact = base / name;
    std::error_code error;
    // The link itself is looked at, so a dangling link still counts as an exact match.
    if (name == "." || name == ".." || fs::exists(fs::symlink_status(exact, error))) return exact;
    std::optional<std::string> best;
    // An empty base means the working directory. If the directory can't be read the loop ends and
    // the name stays as written, as happens for each component below a missing one.
    for (fs::directory_iterator it(base.empty() ? fs::path(".") : base, error), end;
         !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        // Directory order is unspecified; taking the smallest name makes the choice repeatable: of
        // "A.zip" and "a.ZIP", "A.zip" is taken.
        if (sameIgnoringCase(candidate, name) && (!best || candidate < *best)) best = candidate;
    }
    return best ? base / *best : exact;
}

}  // namespace

std::optional<fs::path> mapPath(std::string_view systemPath) {
    fs::path base;
    std::vector<std::string> parts;
    if (hasDrive(systemPath)) {
        std::optional<fs::path> root = driveRoot(systemPath[0]);
        if (!root) return std::nullopt;
        base = *root;
        // Within a drive, ".." never climbs above the drive's root.
        parts = components(canonicalPath(systemPath).substr(2));
    } else {
        if (!systemPath.empty() && isPathSeparator(systemPath[0])) base = "/";
        parts = components(systemPath);
    }
    if (parts.empty() && base.empty()) return std::nullopt;

    fs::path result = base;
    for (const std::string &part : parts) result = appendMatching(result, part);
    return result;
}

}  // namespace wexpost::platform
