// Owned file descriptors and whole-file reads and writes, with the errors as
// text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "outcome.h"

namespace wexpost::tool {

// An open file descriptor, closed when the owner goes away.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// strerror text of an errno value.
std::string errorText(int error);

// Writes every byte, retrying interrupted and short writes; false on error
// (errno tells which).
bool writeAll(int fd, std::string_view bytes);

// The whole content of a file.
Outcome<std::string> readWholeFile(const std::filesystem::path &file);

// Creates a file (open flags O_WRONLY | O_CREAT | O_CLOEXEC and `flags`, such
// as O_TRUNC or O_EXCL), writes every byte and flushes it to the disk. A file
// created but not fully written is removed again.
Status writeFlushedFile(const std::filesystem::path &file, std::string_view bytes, int flags);

// Replaces a file by new content as one step: a temporary name beside it,
// flushed, then renamed over it.
Status replaceFile(const std::filesystem::path &file, std::string_view content);

// Flushes a directory's entries (after a link, rename or unlink in it).
void syncDirectory(const std::filesystem::path &directory);

}  // namespace wexpost::tool
