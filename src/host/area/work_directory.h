// The area's work directory AREA/.wexpost and its subdirectories stage/ and
// flow/ hold what decides where the robot writes: commit markers name flow
// files and the files they list. They are the robot's alone, as ssh holds a
// key file: made 0700, and refused when another user could change what is in
// them (owned by someone else, writable by group or others, a symbolic link
// where a directory belongs). A file read from them must be a regular file
// of this user, never one reached through a link.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/common/status.h"

namespace wexpost::host {

// Why `directory` is not this user's alone: "is a symbolic link", "is not a
// directory", "is owned by uid N, not by this user (uid M)", "is writable by
// group or others (mode 0775)"; nullopt when it is, or does not exist.
std::optional<std::string> notPrivate(const std::filesystem::path &directory);

// Makes `directory` (mode 0700) where it is missing and fails, naming the
// directory and what is wrong with it, when it is not this user's alone.
Status makePrivateDirectory(const std::filesystem::path &directory);

// Prepares AREA/.wexpost (`work`) for a run: the work directory and its stage
// directory made where missing, and every one of the three present checked.
// Fails with the first that is not this user's alone.
Status prepareWorkDirectory(const std::filesystem::path &work);

// What `wexpost check` reports of the work directory: each of the three
// directories present that is not this user's alone, as a sentence.
std::vector<std::string> workDirectoryProblems(const std::filesystem::path &work);

// Reads a file of the work directory whole, at most `limit` bytes: a regular
// file owned by this user, not through a link (ELOOP), never waited on.
// Another user's file fails with EPERM.
std::error_code readOwnFile(const std::filesystem::path &file, std::string &content,
                            std::size_t limit);

}  // namespace wexpost::host
