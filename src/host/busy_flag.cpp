/*
 * Puts an owner line under a flag's name in one step, holds that flag for an object's lifetime,
 * and clears what dead runs left behind. BusyFlag::acquire() goes through createOwnedFile() and,
 * when the name is taken, removes a stale flag and tries once more. The sweep walks the
 * directories that flagDirectories() finds and judges each flag by its content and each temporary
 * file by the process named in its name. The name that createOwnedFile() builds and the one
 * temporaryOwner() parses must therefore stay in step.
 */
#include "host/busy_flag.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/ascii.h"
#include "base/file_descriptor.h"
#include "host/area_lock.h"
#include "host/fault_hook.h"

namespace wexpost::host {
namespace {

constexpr std::string_view kTemporaryPrefix = ".wexpost-bsy.";

bool isLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "<8 hex digits><extension>", as the mailer names a node's files.
bool isNodeName(std::string_view name, std::string_view extension) {
    return name.size() == 8 + extension.size() && name.ends_with(extension) &&
           isLowerHex(name.substr(0, 8));
}

bool isDirectory(const std::filesystem::path &path) {
    // lstat() does not follow a link, so a link to a directory fails this test and the sweep stays
    // out of it.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> namesIn(const std::filesystem::path &directory) {
    std::vector<std::string> names;
    std::error_code error;
    // A directory that cannot be opened gives an empty list, and an error on the way ends the walk
    // with the names found so far.
    for (std::filesystem::directory_iterator entries(directory, error), end;
         !error && entries != end; entries.increment(error))
        names.push_back(entries->path().filename().string());
    return names;
}

// The run a temporary file's name stands for; nullopt for another name.
std::optional<BusyOwner> temporaryOwner(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix)) return std::nullopt;
    // ".wexpost-bsy.1234.98765.Ab3dE9" gives the words 1234, 98765 and Ab3dE9. The first two must
    // be numbers to their last character, so "12x" is refused.
    const auto words = splitWords(name.substr(kTemporaryPrefix.size()), ".");
    BusyOwner owner = thisProcess();  // this host: the outbound is this host's
    const auto number = [](std::string_view text, auto &value) {
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
    };
    if (words.size() != 3 || !number(words[0], owner.pid) || owner.pid <= 0 ||
        !number(words[1], owner.startTime))
        return std::nullopt;
    return owner;
}

// The outbound's directories where flags lie: itself, the zones' beside it
// and the point directories of both. Only real directories, never links.
std::vector<std::filesystem::path> flagDirectories(const std::filesystem::path &outbound) {
    // Slashes at the end are cut because "/var/out/" has an empty file name. With "out" the prefix
    // below is "out.", which finds a zone directory such as "out.002".
    std::string base = outbound.string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::filesystem::path own(base);
    std::vector<std::filesystem::path> zones;
    if (isDirectory(own)) zones.push_back(own);
    const std::string zonePrefix = own.filename().string() + ".";
    const std::filesystem::path parent = own.has_parent_path() ? own.parent_path() : ".";
    for (const std::string &name : namesIn(parent))
        if (name.size() == zonePrefix.size() + 3 && name.starts_with(zonePrefix) &&
            isLowerHex(std::string_view(name).substr(zonePrefix.size())) &&
            isDirectory(parent / name))
            zones.push_back(parent / name);
    std::vector<std::filesystem::path> directories = zones;
    for (const std::filesystem::path &zone : zones)
        for (const std::string &name : namesIn(zone))
            if (isNodeName(name, ".pnt") && isDirectory(zone / name))
                directories.push_back(zone / name);
    return directories;
}

}  // namespace

std::error_code createOwnedFile(const std::filesystem::path &file) {
    const BusyOwner owner = thisProcess();
    const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
    std::string temporary =
        (directory / (std::string(kTemporaryPrefix) + std::to_string(owner.pid) + "." +
                      std::to_string(owner.startTime) + ".XXXXXX"))
            .string();
    // mkostemp() fills in the X's in place, so `temporary` holds the real name afterwards. The
    // file lies in the flag's own directory because link() cannot cross file systems.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return lastError();
    std::error_code error;
    // mkostemp() makes the file with mode 0600; other users' programs could not read the owner
    // line without this.
    if (::fchmod(fd.get(), 0644) != 0) error = lastError();
    if (!error) error = writeAll(fd.get(), formatBusyOwner(owner));
    fd = FileDescriptor();
    if (!error) {
        faultPoint();  // a kill here leaves the temporary file alone, no flag
        if (::link(temporary.c_str(), file.c_str()) == 0)
            faultPoint();  // ... and here both names, the flag whole
        else
            error = lastError();
    }
    ::unlink(temporary.c_str());
    return error;
}

Result<BusyFlag> BusyFlag::acquire(const std::filesystem::path &flag) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::error_code error = createOwnedFile(flag);
        if (!error) return BusyFlag(flag);
        if (error != std::errc::file_exists)
            return Status::failed("cannot create the busy flag " + flag.string(), error);
        // Only a removed stale flag earns the second attempt. If another program takes the name in
        // between, that attempt finds it there again and the result is busy.
        if (!removeStaleBusyFile(flag)) break;
    }
    return Status::busy("the busy flag " + flag.string() + " is held by the mailer");
}

BusyFlag::~BusyFlag() {
    // A moved-from object has an empty path and must not remove the flag, which its successor now
    // holds.
    if (flag_.empty()) return;
    ::unlink(flag_.c_str());
    faultPoint();
}

void removeStaleTemporaries(const std::filesystem::path &directory) {
    for (const std::string &name : namesIn(directory))
        if (const auto owner = temporaryOwner(name); owner && isDead(*owner))
            ::unlink((directory / name).c_str());
}

std::vector<std::string> removeStaleBusyFlags(const std::filesystem::path &outbound) {
    std::vector<std::string> removed;
    for (const std::filesystem::path &directory : flagDirectories(outbound)) {
        for (const std::string &name : namesIn(directory)) {
            std::string line;
            if (isNodeName(name, ".bsy") && removeStaleBusyFile(directory / name, &line))
                removed.push_back(line);
        }
        removeStaleTemporaries(directory);
    }
    return removed;
}

}  // namespace wexpost::host
