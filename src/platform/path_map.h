// The system's paths ("c:\pub\a.zip", "\pub\a.zip", "/srv/files/a.zip") on
// this file system. "\" and "/" both separate; a drive letter maps to the
// directory that WEXPOST_DRIVES gives it ("c=/srv/fido/files;d=/mnt/cdrom");
// a path without a drive is a POSIX path. Where the exact name does not
// exist, each component is matched without regard to case (an exact match
// wins).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace wexpost::platform {

// The file-system path for a system path; nullopt for a drive letter without
// a mapping. The result need not exist.
std::optional<std::filesystem::path> mapPath(std::string_view systemPath);

}  // namespace wexpost::platform
