// Files as they really lie on this system: a requested file opened once and
// located after every symbolic link and "..", and the real locations of the
// entries of the requester's lists. System paths are mapped as
// mapSystemPath maps them.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/input_file.h"

namespace wexpost::platform {

// A regular file opened for reading, and where it lies.
struct RealFile {
    InputFile file;
    std::string realPath;     // absolute, every symbolic link, "." and ".." resolved
    std::string spelledPath;  // the mapped path made absolute: links kept, as the request spelt it
};

// Opens the regular file that a system path names. What the path names is
// looked at first without opening it (O_PATH), so a FIFO or a device is never
// opened; the file is then opened for reading (O_NONBLOCK, O_NOCTTY) through
// that look, so it is the same file. Its real path is where the opened
// descriptor lies, confirmed by device and inode. nullopt when the path does not map, names no
// regular file, or changed while it was opened.
std::optional<RealFile> openRealFile(std::string_view systemPath);

// The last steps of openRealFile, for a file already looked at: `probe` an
// O_PATH descriptor of `path` (a file-system path) and `probed` its status.
// The file is opened for reading through the probe itself, so it is the very
// file looked at, and located by its descriptor; `spelledPath` is kept as
// the RealFile's. nullopt when the probe is no regular file or the file
// cannot be opened or located.
std::optional<RealFile> openProbed(const FileDescriptor &probe, const struct stat &probed,
                                   const std::filesystem::path &path, std::string spelledPath);

// The mapped path of a system path made absolute, links kept; nullopt when it
// does not map.
std::optional<std::string> spelledLocation(std::string_view systemPath);

// The real location of what a system path names: absolute, every link, "."
// and ".." resolved. nullopt when it does not map or does not exist.
std::optional<std::string> realLocation(std::string_view systemPath);

// Where a system path would really lie, whether or not it exists.
struct RealSpelling {
    std::string existing;  // the real location of its longest leading part that exists
    std::string rest;      // the rest of its mapped path as written, "/"-separated; empty
                           // when the whole path exists
};

// The real spelling of a system path; nullopt when it does not map.
std::optional<RealSpelling> realSpelling(std::string_view systemPath);

}  // namespace wexpost::platform
