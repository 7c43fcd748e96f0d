/*
 * Turns the system's paths into paths on this file system. mapPath picks a base directory, from
 * the drive table or from a leading separator, and then adds one component at a time through
 * appendMatching, which looks at the disk to settle upper and lower case. The result thus depends
 * on which files exist at the time of the call.
 */
#include "base/drive_map.h"

#include <string>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "base/system_path.h"

namespace wexpost {
namespace fs = std::filesystem;
namespace {

bool isLetter(char c) { return lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z'; }

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further separator the end is clamped to the path's size. Empty components,
        // from doubled, leading or trailing separators, are dropped.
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
    // symlink_status does not follow links, so a link with a missing target still counts as an
    // exact match. "." and ".." are taken as they are, since directory iteration does not list
    // them.
    if (name == "." || name == ".." || fs::exists(fs::symlink_status(exact, error))) return exact;
    std::optional<std::string> best;
    // An empty base means the current directory, but the result is still built on the empty base
    // and stays relative. A directory that cannot be read sets error, which ends the search.
    for (fs::directory_iterator it(base.empty() ? fs::path(".") : base, error), end;
         !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        // Taking the smallest name makes the choice independent of directory order: for "readme",
        // "README" wins over "Readme".
        if (equalsIgnoreCase(candidate, name) && (!best || candidate < *best)) best = candidate;
    }
    return best ? base / *best : exact;
}

}  // namespace

DriveTable DriveTable::parse(std::string_view text) {
    DriveTable table;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view entry = text.substr(0, end);
        if (entry.size() > 2 && entry[1] == '=') table.add(entry[0], std::string(entry.substr(2)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return table;
}

bool DriveTable::add(char letter, fs::path directory) {
    // Refusing a letter already mapped is what makes the first entry count in parse, which ignores
    // this result.
    if (!isLetter(letter) || root(letter) != nullptr) return false;
    drives_.push_back({lowerAscii(letter), std::move(directory)});
    return true;
}

// The pointer leads into drives_, so a later add may invalidate it.
const fs::path *DriveTable::root(char letter) const {
    for (const Drive &drive : drives_)
        if (drive.letter == lowerAscii(letter)) return &drive.directory;
    return nullptr;
}

std::string DriveTable::text() const {
    std::string value;
    for (const Drive &drive : drives_) {
        if (!value.empty()) value += ';';
        value += drive.letter;
        value += '=';
        value += drive.directory.string();
    }
    return value;
}

std::optional<fs::path> mapPath(std::string_view systemPath, const DriveTable &drives) {
    fs::path base;
    std::vector<std::string> parts;
    if (hasDrive(systemPath)) {
        const fs::path *root = drives.root(systemPath[0]);
        if (root == nullptr) return std::nullopt;
        base = *root;
        // Dropping the first two characters leaves the part inside the drive, to be placed under
        // the mapped directory.
        parts = components(canonicalPath(systemPath).substr(2));
    } else {
        // components drops the leading separator, so the base has to record that the path is
        // absolute.
        if (!systemPath.empty() && isPathSeparator(systemPath[0])) base = "/";
        parts = components(systemPath);
    }
    if (parts.empty() && base.empty()) return std::nullopt;

    fs::path result = base;
    // Each component is looked up in the directory matched so far: with pub/a.zip on disk,
    // "PUB\A.ZIP" first finds pub, then a.zip inside it.
    for (const std::string &part : parts) result = appendMatching(result, part);
    return result;
}

}  // namespace wexpost
