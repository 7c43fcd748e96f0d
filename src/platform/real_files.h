// Files as they really lie on this system: a requested file opened once and
// located after every symbolic link and "..", and the real locations of the
// entries of the requester's lists. System paths are mapped as
// mapSystemPath maps them.
#pragma once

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
// looked at first without opening it, so a FIFO or a device is never opened;
// the file is then opened for reading (O_NONBLOCK, O_NOCTTY), and it must be
// the same file. Its real path is where the opened descriptor lies, confirmed
// by device and inode. nullopt when the path does not map, names no regular
// file, or changed while it was opened.
std::optional<RealFile> openRealFile(std::string_view systemPath);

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
