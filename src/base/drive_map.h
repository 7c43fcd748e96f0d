// The system's paths ("c:\pub\a.zip", "\pub\a.zip", "/srv/files/a.zip") on
// this file system. "\" and "/" both separate; a drive letter maps to the
// directory that a drive table gives it; a path without a drive is a POSIX
// path. Where the exact name does not exist, each component is matched
// without regard to case (an exact match wins).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexpost {

// Which directory each drive letter stands for.
class DriveTable {
public:
    struct Drive {
        char letter;  // lower case
        std::filesystem::path directory;
    };

    // Reads the text form "c=/srv/fido/files;d=/mnt/cdrom". Entries that are
    // not a letter, "=" and a directory are passed over; the first entry of
    // a letter counts.
    static DriveTable parse(std::string_view text);

    // Maps `letter` (either case) to `directory`; false, changing nothing,
    // when the letter is not one or is mapped already.
    bool add(char letter, std::filesystem::path directory);

    // The directory of a drive letter (either case); null when unmapped.
    const std::filesystem::path *root(char letter) const;

    const std::vector<Drive> &drives() const { return drives_; }
    bool empty() const { return drives_.empty(); }

    // The text form that parse() reads.
    std::string text() const;

private:
    std::vector<Drive> drives_;
};

// The file-system path for a system path; nullopt for a drive letter without
// a mapping. Within a drive, ".." never climbs above the drive's root. The
// result need not exist.
std::optional<std::filesystem::path> mapPath(std::string_view systemPath, const DriveTable &drives);

}  // namespace wexpost
