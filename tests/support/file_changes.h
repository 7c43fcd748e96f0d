// The ways a file the plug-in keeps what it read from can change under it,
// for the tests that the change always takes effect.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace wexpost::testing {

enum class FileChange {
    InPlaceSameSize,   // rewritten in place: same file, same size, same modification time
    ReplacedByRename,  // a new file of the same size renamed over it
    Removed,
};

std::string describe(FileChange change);

// Changes `file` as `change` says; `content` (of the file's size) is its new
// content, unused for Removed. The modification time is set back to what it
// was, as a copy that keeps times would leave it: only the change time and
// the inode can tell.
void changeFile(const std::filesystem::path &file, std::string_view content, FileChange change);

// Waits until a file written now has settled for a cache of `settleNs`.
void waitToSettle(long long settleNs);

}  // namespace wexpost::testing
