// A directory named by a system path, resolved once and used for the files
// of it that are opened while it stays as it was: where its path maps, where
// it really lies, and its names found in any case. A file area's download
// directory is one: each get of a file of the area then costs one look at
// the directory instead of mapping and resolving its path anew.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_identity.h"
#include "platform/real_files.h"

namespace wexpost::platform {

class KnownDirectory {
public:
    // Resolves a system path that names a directory (with a separator at its
    // end or not). nullopt when the path does not map letter for letter
    // (mapLiterally: a component found only in another case, "." or "..")
    // or names no directory: such a path is mapped anew at every use.
    static std::optional<KnownDirectory> resolve(std::string_view systemPath);

    // Whether the path still leads to the directory it was resolved to, and
    // its real location still names it, unchanged (device, inode, size and
    // both times to the nanosecond): one stat, two when a link lies on the
    // path, and the drive table the same. Only then may open() be asked. A
    // directory renamed, replaced or moved under another name is not, and
    // nor is one whose entries were added, removed or renamed.
    bool unchanged() const;

    // The mapped path made absolute, links kept; and its real location.
    const std::string &spelled() const { return spelled_; }
    const std::string &real() const { return real_; }
    // Its identity when it was resolved: while unchanged(), its identity now.
    const FileIdentity &identity() const { return identity_; }

    // Whether `name` is one entry of a directory: not empty, no separator,
    // not "." or "..", no NUL. open() takes only such names.
    static bool isEntryName(std::string_view name);

    // Opens the regular file `name` of this directory as openRealFile opens
    // the system path of the directory followed by `name`: the entry of that
    // name, or where there is none, the first (in byte order) of those that
    // differ from it only in case; looked at first, never opened unless it
    // is a regular file, then opened through the look and located by its
    // descriptor. The names in any case are kept with the directory once it
    // had settled for `settleNs` when they were read (a change in the same
    // clock tick may leave its identity), else read for this call only.
    std::optional<RealFile> open(std::string_view name, std::int64_t settleNs) const;

    // What open(name) would open, seen without opening it: the entry found
    // by the same rule, its status with a link not followed, and whether an
    // open for reading would be allowed now. nullopt when there is no such
    // entry. An entry that is a regular file (so no link) and readable is
    // one that open() opens, with this spelled path and status, and whose
    // real path is realEntry() of its name.
    struct LookedEntry {
        std::string spelledPath;  // as open() spells it
        bool regular = false;     // a regular file, not a link to one
        bool readable = false;
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
    };
    std::optional<LookedEntry> look(std::string_view name, std::int64_t settleNs) const;

    // Where an entry that is no link lies while unchanged(): the real
    // location of the directory, and the entry's own name in it.
    std::string realEntry(std::string_view entryName) const;

private:
    struct Names;
    // The entry open() and look() take for `name`: the name itself when
    // `lookAt` (called with the entry's mapped path) finds it, else, where
    // that failed with ENOENT, the first that differs from it only in case,
    // when `lookAt` finds that. nullopt for a name that is no entry name.
    std::optional<std::string> entryFor(
        std::string_view name, std::int64_t settleNs,
        const std::function<bool(const std::filesystem::path &)> &lookAt) const;
    // The spelled path of the entry `entry`.
    std::string spelledEntry(std::string_view entry) const;
    // The entry whose name differs from `name` only in case, the first in
    // byte order; nullopt when there is none.
    std::optional<std::string> matchInAnyCase(std::string_view name, std::int64_t settleNs) const;

    std::string drives_;   // the drive table's text when it was resolved
    std::string mapped_;   // the literal mapping
    std::string spelled_;  // mapped_ made absolute
    std::string real_;     // every link resolved
    FileIdentity identity_;
    mutable std::shared_ptr<const Names> names_;  // kept once read of a settled directory
};

}  // namespace wexpost::platform
