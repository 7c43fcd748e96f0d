// The robot's files on this system. Requesters and the permission file name
// them in the system's own form ("c:\pub\a.zip"); here they are mapped to the
// file system through the drive table that WEXPOST_DRIVES gives the process
// ("c=/srv/fido/files;d=/mnt/cdrom"), read anew at every call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_identity.h"
#include "base/input_file.h"

namespace wexpost::platform {

// The drive table's text as the host hands it over (WEXPOST_DRIVES); empty
// when it hands over none.
std::string drivesText();

// The file-system path of a system path; nullopt for a drive letter without a
// mapping or a path that holds a NUL. The result need not exist.
std::optional<std::filesystem::path> mapSystemPath(std::string_view systemPath);

// Opens the file that a system path names, for reading; nullopt as for
// InputFile::open, or when the path does not map.
std::optional<InputFile> openFile(std::string_view systemPath,
                                  InputFile::Sharing sharing = InputFile::Sharing::Any);

// The identity of the file a system path names, links followed, looked at
// without opening it; nullopt when the path does not map or names nothing.
std::optional<FileIdentity> identityAt(std::string_view systemPath);

// A system path mapped letter for letter: the drive's directory (or, for a
// path without a drive, the root or the working directory) and then each
// component as written (no "." or "..", none found in another case).
// While the drive table stays the same and the mapped path names something,
// every mapping of the system path gives it again, for each of its
// components exists as written.
struct LiteralMapping {
    std::string drives;  // the drive table's text when it was mapped
    std::string path;
};

// The literal mapping of a system path; nullopt when it does not map letter
// for letter.
std::optional<LiteralMapping> mapLiterally(std::string_view systemPath);

// The identity of what a literal mapping names, looked at as identityAt
// looks, without mapping it again; nullopt when the drive table changed or
// the path names nothing.
std::optional<FileIdentity> identityAt(const LiteralMapping &mapping);

}  // namespace wexpost::platform
