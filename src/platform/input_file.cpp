/*
 * Reads a regular file through one descriptor, as raw bytes or as text lines. Lines are served
 * from pending_, which fill() loads in chunks, so the descriptor may stand ahead of the reader by
 * the bytes behind pendingAt_. read() therefore uses those up first and seek() discards them,
 * which lets the calls be mixed.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/path_map.h"

namespace wexpost::platform {

std::optional<InputFile> InputFile::open(std::string_view systemPath, Sharing sharing) {
    const std::optional<std::filesystem::path> path = mapPath(systemPath);
    if (!path) return std::nullopt;
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Checks the opened descriptor rather than the path, so the answer holds for the very file
    // that will be read. The shared lock is asked for without waiting: an exclusive lock held
    // elsewhere makes the open fail at once. Closing the descriptor gives the lock up.
    const bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                        (sharing == Sharing::Any || ::flock(fd, LOCK_SH | LOCK_NB) == 0);
    if (!usable) {
        ::close(fd);
        return std::nullopt;
    }
    return InputFile(fd, static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::uint32_t>(info.st_mode & 07777));
}

// The source is left with -1, which the destructor skips, so the descriptor is closed once.
InputFile::InputFile(InputFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      mode_(other.mode_),
      pending_(std::move(other.pending_)),
      pendingAt_(other.pendingAt_) {}

InputFile &InputFile::operator=(InputFile &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        mode_ = other.mode_;
        pending_ = std::move(other.pending_);
        pendingAt_ = other.pendingAt_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);  // never retried: the descriptor is gone either way
}

std::size_t InputFile::read(std::span<std::byte> buffer) {
    std::size_t done = std::min(buffer.size(), pending_.size() - pendingAt_);
    std::memcpy(buffer.data(), pending_.data() + pendingAt_, done);
    pendingAt_ += done;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop; the caller sees just a short count.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool InputFile::seek(std::uint64_t offset) {
    pending_.clear();
    pendingAt_ = 0;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::size_t InputFile::fill() {
    // Drops only what was consumed; unread bytes stay in front of the new chunk.
    pending_.erase(0, pendingAt_);
    pendingAt_ = 0;
    char chunk[4096];
    while (true) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        pending_.append(chunk, static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
    }
}

// The capacity counts the line feed. With capacity 2, "ab\r\n" gives "ab" and the next call gives
// "\n". A last line without a line feed is returned as it is; nullopt means nothing was left, or a
// capacity of 0.
std::optional<std::string> InputFile::readLine(std::size_t capacity) {
    auto available = [this] { return pendingAt_ < pending_.size() || fill() > 0; };
    std::string line;
    while (line.size() < capacity) {
        if (!available()) break;
        // Held by value, since looking at the character behind it may call fill(), which
        // rearranges pending_.
        char c = pending_[pendingAt_++];
        // Text mode: a carriage return directly before a line feed is dropped.
        if (c == '\r' && available() && pending_[pendingAt_] == '\n') {
            c = '\n';
            ++pendingAt_;
        }
        line.push_back(c);
        if (c == '\n') break;
    }
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace wexpost::platform
