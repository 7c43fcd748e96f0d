#include "base/input_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "base/files.h"

namespace wexpost {

std::optional<InputFile> InputFile::open(const std::filesystem::path &file, Sharing sharing) {
    FileDescriptor fd;
    struct stat info {};
    // A FIFO or a device is refused without waiting on it, as a missing file.
    if (openRegularFile(file, O_RDONLY, fd, info)) return std::nullopt;
    if (sharing == Sharing::DenyWriters && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        return std::nullopt;
    return InputFile(std::move(fd), static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::uint32_t>(info.st_mode & 07777));
}

std::size_t InputFile::read(std::span<char> buffer) {
    std::size_t done = std::min(buffer.size(), pending_.size() - pendingAt_);
    std::memcpy(buffer.data(), pending_.data() + pendingAt_, done);
    pendingAt_ += done;
    std::error_code ignored;  // a read error ends the data, as the end of the file does
    return done + readFully(fd_.get(), buffer.subspan(done), ignored);
}

std::size_t InputFile::read(std::span<std::byte> buffer) {
    return read(std::span<char>(reinterpret_cast<char *>(buffer.data()), buffer.size()));
}

bool InputFile::seek(std::uint64_t offset) {
    pending_.clear();
    pendingAt_ = 0;
    return ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::size_t InputFile::fill() {
    pending_.erase(0, pendingAt_);
    pendingAt_ = 0;
    char chunk[4096];
    std::error_code ignored;  // a read error ends the text, as the end of the file does
    const std::size_t count = readFully(fd_.get(), chunk, ignored);
    pending_.append(chunk, count);
    return count;
}

std::optional<std::string> InputFile::readLine(std::size_t capacity) {
    auto available = [this] { return pendingAt_ < pending_.size() || fill() > 0; };
    std::string line;
    while (line.size() < capacity) {
        if (!available()) break;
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

}  // namespace wexpost
