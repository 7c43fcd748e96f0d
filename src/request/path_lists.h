// The read and noread lists of the requester's rights, applied to a path with
// a directory part.
#pragma once

#include <string>
#include <string_view>

#include "core/steps.h"

namespace wexpost {

// Tests the canonical form of filePath against the read and noread lists.
// CheckExists (filePath now holds that canonical form) or AccessViolation
// (filePath unchanged, as the requester wrote it).
RequestStep checkPathLists(std::string &filePath, std::string_view readList,
                           std::string_view noReadList);

}  // namespace wexpost
