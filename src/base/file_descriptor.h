// An open file descriptor, closed when its owner goes away, and the reads and
// writes over it that retry what a signal interrupted.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <system_error>

namespace wexpost {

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

// The error of the last failed system call (errno), as a value.
std::error_code lastError();

// Reads until `buffer` is full or the file ends, retrying interrupted and
// short reads. The count read; a read error ends the reading as the end of
// the file does, and sets `error` (cleared otherwise).
std::size_t readFully(int fd, std::span<char> buffer, std::error_code &error);

// Writes every byte, retrying interrupted and short writes.
std::error_code writeAll(int fd, std::string_view bytes);

}  // namespace wexpost
