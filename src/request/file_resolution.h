// From the argument of a get command to the path of a file the requester may
// have. Paths keep the system's form ("c:\pub\a.zip"); the platform layer maps
// them to the file system when a file is touched.
#pragma once

#include <string>
#include <string_view>

#include "core/permissions.h"
#include "core/steps.h"

namespace wexpost {

// Builds filePath from the argument: a name with a path gets the drive prefix
// (CheckPrefixes); a bare name is looked up in the file index and its area
// (CheckExists or AccessViolation by level, NotFound when unknown).
// areaDirectory becomes the download directory of a bare name's area, the
// one place its file may really lie; it is empty for a name with a path.
RequestStep resolveRequestPath(std::string_view argument, const Permissions &permissions,
                               std::string &filePath, std::string &areaDirectory);

}  // namespace wexpost
