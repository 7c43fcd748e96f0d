/*
 * Wraps POSIX file calls and turns failures into text built from errno. Reads loop until end of
 * file. Writes go through writeAll and then fsync, and replaceFile adds a rename, so the target
 * name shows the old content or the new, not a half-written mix.
 */
#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wexpost::tool {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        // Leaves one owner, so the descriptor is closed once.
        other.fd_ = -1;
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);  // never retried: the descriptor is gone either way
}

std::string errorText(int error) { return std::strerror(error); }

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal arrived before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // After a short write, say 3 of 10 bytes, the next pass sends the other 7.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

Outcome<std::string> readWholeFile(const std::filesystem::path &file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return Outcome<std::string>::failure(errorText(errno));
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Outcome<std::string>::failure(errorText(errno));
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

Status writeFlushedFile(const std::filesystem::path &file, std::string_view bytes, int flags) {
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
    if (!fd.valid()) return "cannot create " + file.string() + ": " + errorText(errno);
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(file.c_str());
        return "cannot write " + file.string() + ": " + errorText(error);
    }
    return {};
}

Status replaceFile(const std::filesystem::path &file, std::string_view content) {
    std::filesystem::path temporary = file;
    // With process id 42, "area.cfg" is written as "area.cfg.tmp42". Staying in the same directory
    // keeps the rename within one file system.
    temporary += ".tmp" + std::to_string(::getpid());
    if (Status status = writeFlushedFile(temporary, content, O_TRUNC); !status.empty())
        return status;
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return "cannot rename " + temporary.string() + " to " + file.string() + ": " +
               errorText(error);
    }
    // The new name survives a crash only once the directory entry is flushed too.
    syncDirectory(file.parent_path());
    return {};
}

void syncDirectory(const std::filesystem::path &directory) {
    // A bare file name has an empty parent path, which means the current directory.
    FileDescriptor fd(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

}  // namespace wexpost::tool
