// The read and noread lists of the requester's rights, applied to the text of
// a path with a directory part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/steps.h"

namespace wexpost {

// The non-empty entries of a '|'-separated list, in order.
std::vector<std::string_view> listEntries(std::string_view list);

// Tests the canonical form of filePath against the read and noread lists.
// CheckExists (filePath now holds that canonical form) or AccessViolation
// (filePath unchanged, as the requester wrote it; `why` says which list
// refused it, for the log).
RequestStep checkPathLists(std::string &filePath, std::string_view readList,
                           std::string_view noReadList, std::string_view &why);

}  // namespace wexpost
