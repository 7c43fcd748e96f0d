/*
 * Closes owned descriptors and moves bytes in loops that advance by the count each call reports,
 * carrying on after a signal and returning other failures as error codes taken from errno.
 */
#include "base/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace wexpost {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
    // Without this test, self-assignment would close the descriptor and leave -1 behind.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);  // never retried: the descriptor is gone either way
}

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

std::size_t readFully(int fd, std::span<char> buffer, std::error_code &error) {
    error.clear();
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = lastError();
        // Zero is the end of the file; bytes read before an error still count.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace wexpost
