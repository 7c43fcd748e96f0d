// From the argument of a get command to the path of a file the requester may
// have. Paths keep the system's form ("c:\pub\a.zip"); the platform layer maps
// them to the file system when a file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/permissions.h"
#include "core/steps.h"
#include "request/area_record.h"

namespace wexpost {

// Builds filePath from the argument: a name with a path gets the drive prefix
// (CheckPrefixes); a bare name is looked up in the file index and its area
// (CheckExists or AccessViolation by level, NotFound when unknown).
// areaDirectory becomes the download directory of a bare name's area, the
// one place its file may really lie; it is empty for a name with a path.
RequestStep resolveRequestPath(std::string_view argument, const Permissions &permissions,
                               std::string &filePath, std::string &areaDirectory);

// What the area data file says of one file area to the requester.
struct AreaVerdict {
    std::optional<std::string> downloadPath;   // nullopt: no record, or an empty path
    RequestStep code = RequestStep::NotFound;  // CheckExists or AccessViolation by level
};

// The verdict on an area for the requester's maxLevel (lookupAreaRecord).
AreaVerdict judgeArea(std::uint16_t area, const Permissions &permissions);
// The same, from an area data file opened for many lookups.
AreaVerdict judgeArea(std::uint16_t area, const Permissions &permissions, AreaDataFile &areaData);

// The last step of resolving a bare name that the file index places in an
// area: filePath becomes the download path followed by the name and
// areaDirectory the download path, and the result is the area's code;
// NotFound, changing neither, when the area has no path or the path would
// not fit.
RequestStep placeInArea(std::string_view name, const AreaVerdict &area, std::string &filePath,
                        std::string &areaDirectory);

}  // namespace wexpost
