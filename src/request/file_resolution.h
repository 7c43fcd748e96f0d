// From the argument of a get command to the path of a file the requester may
// have. Paths keep the system's form ("c:\pub\a.zip"); the platform layer maps
// them to the file system when a file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "request/permissions.h"
#include "request/steps.h"

namespace wexpost {

// Builds filePath from the argument: a name with a path gets the drive prefix
// (CheckPrefixes); a bare name is looked up in the file index and its area
// (CheckExists or AccessViolation by level, NotFound when unknown).
RequestStep resolveRequestPath(std::string_view argument, const Permissions &permissions,
                               std::string &filePath);

// Tests the canonical form of filePath against the read and noread lists.
// CheckExists (filePath now holds that canonical form) or AccessViolation
// (filePath unchanged, as the requester wrote it).
RequestStep checkPathLists(std::string &filePath, std::string_view readList,
                           std::string_view noReadList);

// ChooseDelivery when filePath names an existing regular file, else NotFound.
RequestStep testFileExists(std::string_view filePath);

// The area number of the first index record whose name equals `name`.
std::optional<std::uint16_t> lookupFileIndex(std::string_view name);

// The download path of an area and, in `code`, CheckExists or AccessViolation
// by its level. nullopt, with `code` NotFound, when the area data file cannot
// be opened, the area's record does not lie wholly within it, or the path is
// empty.
std::optional<std::string> lookupAreaRecord(std::uint16_t area, std::int32_t maxLevel,
                                            RequestStep &code);

}  // namespace wexpost
