// Opening files for reading, the one way both programs do it, and reading
// them whole.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/file_descriptor.h"

namespace wexpost {

// The error of a path that names something other than a regular file (a
// FIFO, a device, a directory, a socket): "not a regular file".
std::error_code notRegularFile();
// The error of a path that is a symbolic link where none is followed:
// "not a regular file but a symbolic link".
std::error_code symbolicLinkFile();
// The error of a file that lies on another file system than the directory
// it was looked for in: "not a regular file of its directory's file system".
std::error_code foreignFileSystem();

// Opens a file for reading (`access` O_RDONLY) or for reading and writing in
// place (O_RDWR) without ever waiting: the open does not block on a FIFO or a
// device (O_NONBLOCK, O_NOCTTY, O_CLOEXEC), the open descriptor must be a
// regular file (notRegularFile() otherwise); O_NONBLOCK stays set, which a
// regular file's reads and writes ignore. `info` receives the descriptor's
// status. A relative `file`
// counts from the directory `directory` (AT_FDCWD: the working directory).
// With O_NOFOLLOW added to `access`, a `file` that is a symbolic link is not
// followed and fails as symbolicLinkFile().
std::error_code openRegularFile(const std::filesystem::path &file, int access, FileDescriptor &fd,
                                struct stat &info, int directory = AT_FDCWD);

// The whole content of a regular file, into `content`; opened as
// openRegularFile() opens. A file longer than `limit` bytes fails with EFBIG
// and leaves `content` empty.
std::error_code readWholeFile(const std::filesystem::path &file, std::string &content,
                              std::size_t limit = std::numeric_limits<std::size_t>::max());

// Reads the rest of an open file, at most `limit` bytes (EFBIG beyond), after
// what `content` already holds.
std::error_code readRest(int fd, std::string &content, std::size_t limit);

// Replaces `file` by `content` as one step: written under a unique temporary
// name in `temporaryDirectory` (which must lie on the file's file system;
// the file's own directory when empty), named "tmp.XXXXXX", given the old
// file's permissions (0644 for a new one), then renamed over the file. With
// `flush`, the data is on the disk before the rename and the directory after
// it. A reader sees the old content or the new, never a part. On failure the
// temporary file is removed and the old file left as it was.
std::error_code replaceFile(const std::filesystem::path &file, std::string_view content,
                            bool flush = true,
                            const std::filesystem::path &temporaryDirectory = {});

// Makes the names in `directory` (its entries made, renamed or removed so
// far) durable: an fsync of the directory itself.
std::error_code syncDirectory(const std::filesystem::path &directory);

// The names of the entries of `directory`, in the order the system gives
// them; as many as could be read when it cannot be read to the end.
std::vector<std::string> entryNames(const std::filesystem::path &directory);

}  // namespace wexpost
