/*
 * Creates and removes the busy flag that guards a node's flow files, and clears out flags that
 * dead runs left. Both ways in, acquire() for one flag and removeStaleBusyFlags() for a whole
 * outbound, leave it to removeStaleBusyFile() to decide whether a flag may go. Ownership lies in
 * the path a BusyFlag holds: while it is not empty, the destructor unlinks that file.
 */
#include "host/outbound/busy_flag.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/ascii.h"
#include "base/file_descriptor.h"
#include "base/files.h"
#include "host/common/fault_hook.h"
#include "host/common/owned_file.h"

namespace wexpost::host {
namespace {

bool isLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "<8 hex digits><extension>", as the mailer names a node's files.
bool isNodeName(std::string_view name, std::string_view extension) {
    // The size is compared first, so exactly eight digits stand before the extension:
    // "00f001f4.bsy" passes for ".bsy", while "00F001F4.bsy" and "0f001f4.bsy" do not.
    return name.size() == 8 + extension.size() && name.ends_with(extension) &&
           isLowerHex(name.substr(0, 8));
}

// lstat() looks at the link itself, so a link to a directory counts as no directory.
bool isDirectory(const std::filesystem::path &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The outbound's directories where flags lie: itself, the zones' beside it
// and the point directories of both. Only real directories, never links.
std::vector<std::filesystem::path> flagDirectories(const std::filesystem::path &outbound) {
    // With the slash left on, "/srv/out/" would have an empty file name, and the zone prefix below
    // would be "." instead of "out.".
    std::string base = outbound.string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::filesystem::path own(base);
    std::vector<std::filesystem::path> zones;
    if (isDirectory(own)) zones.push_back(own);
    const std::string zonePrefix = own.filename().string() + ".";
    // A bare relative name such as "out" has no parent path, so its siblings are looked for in the
    // current directory.
    const std::filesystem::path parent = own.has_parent_path() ? own.parent_path() : ".";
    for (const std::string &name : entryNames(parent))
        if (name.size() == zonePrefix.size() + 3 && name.starts_with(zonePrefix) &&
            isLowerHex(std::string_view(name).substr(zonePrefix.size())) &&
            isDirectory(parent / name))
            zones.push_back(parent / name);
    // A copy, because the loop below runs over `zones` while it adds to `directories`; growing the
    // vector being walked would invalidate its iterators.
    std::vector<std::filesystem::path> directories = zones;
    for (const std::filesystem::path &zone : zones)
        for (const std::string &name : entryNames(zone))
            if (isNodeName(name, ".pnt") && isDirectory(zone / name))
                directories.push_back(zone / name);
    return directories;
}

}  // namespace

Result<BusyFlag> BusyFlag::acquire(const std::filesystem::path &flag) {
    // The second attempt is for the case where the first met a stale flag and removed it. If the
    // name is taken again by then, the answer is busy rather than another round.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::error_code error = createOwnedFile(flag);
        if (!error) return BusyFlag(flag);
        if (error != std::errc::file_exists)
            return Status::failed("cannot create the busy flag " + flag.string(), error);
        if (!removeStaleBusyFile(flag)) break;
    }
    return Status::busy("the busy flag " + flag.string() + " is held by the mailer");
}

BusyFlag::~BusyFlag() {
    // A moved-from object has an empty path and must not remove the flag its successor now holds.
    if (flag_.empty()) return;
    ::unlink(flag_.c_str());
    faultPoint();
}

std::vector<std::string> removeStaleBusyFlags(const std::filesystem::path &outbound) {
    std::vector<std::string> removed;
    for (const std::filesystem::path &directory : flagDirectories(outbound)) {
        for (const std::string &name : entryNames(directory)) {
            std::string line;
            // The name is tested first, so other files ending in ".bsy" are not even considered
            // for removal.
            if (isNodeName(name, ".bsy") && removeStaleBusyFile(directory / name, &line))
                removed.push_back(line);
        }
        removeStaleTemporaries(directory);
    }
    return removed;
}

}  // namespace wexpost::host
