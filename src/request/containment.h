// Whether a file that was opened really lies where the requester may read:
// under the real location of a read entry and under no noread entry, after
// every symbolic link and ".." is resolved. The text of the request has been
// checked before (path_lists.h); this check is made on what was opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/known_directory.h"

namespace wexpost {

// What the lists allow, as locations on this system.
struct AccessRules {
    struct ReadEntry {
        std::string spelled;              // mapped, links kept
        std::optional<std::string> real;  // nullopt: the entry names nothing and admits nothing
    };
    struct NoReadEntry {
        std::string existing;  // the real location of the part of the entry that exists
        std::string rest;      // the part that does not, as written; empty when it all exists
    };
    std::vector<ReadEntry> read;
    // An entry that exists forbids what lies under its real location. One
    // that does not forbids, like its text, every real path under the part
    // that exists whose remainder begins with the rest, in any case.
    std::vector<NoReadEntry> noRead;
    bool fileArea = false;  // the rules of a file area's download directory
};

enum class Access {
    Granted,
    OutsideReadList,  // under no read entry, by its own spelling too
    InsideNoRead,
    LinkLeavesTree,  // spelt under a read entry, but a link leads elsewhere
};

// Decides on the real path of an opened file and the path it was spelt by
// (absolute, links kept). Reads nothing: the rules hold the locations.
Access judgeAccess(const AccessRules &rules, std::string_view realPath,
                   std::string_view spelledPath);

// The rules of a read and a noread list ('|'-separated system paths), each
// entry mapped through the drive table and resolved.
AccessRules rulesForLists(std::string_view readList, std::string_view noReadList);

// The rules for a file found through the file index: its area's download
// directory is the one read entry.
AccessRules rulesForArea(std::string_view downloadDirectory);
// The same, for a download directory already resolved.
AccessRules rulesForArea(const platform::KnownDirectory &downloadDirectory);

// The reason for a refusal, as the log names it.
std::string_view accessReason(Access access, bool fileArea);

}  // namespace wexpost
