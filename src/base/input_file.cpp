#include "base/input_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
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
    // The status taken at the open serves: a regular file's identity does not
    // change with a lock.
    return InputFile(std::move(fd), info);
}

std::optional<InputFile> InputFile::adopt(FileDescriptor fd) {
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) return std::nullopt;
    return adopt(std::move(fd), info);
}

std::optional<InputFile> InputFile::adopt(FileDescriptor fd, const struct stat &info) {
    if (!fd.valid() || !S_ISREG(info.st_mode)) return std::nullopt;
    return InputFile(std::move(fd), info);
}

std::size_t InputFile::read(std::span<char> buffer) {
    const std::string_view ahead = pending().substr(0, buffer.size());
    ahead.copy(buffer.data(), ahead.size());
    pendingAt_ += ahead.size();
    std::error_code ignored;  // a read error ends the data, as the end of the file does
    return ahead.size() + readFully(fd_.get(), buffer.subspan(ahead.size()), ignored);
}

std::size_t InputFile::read(std::span<std::byte> buffer) {
    return read(std::span<char>(reinterpret_cast<char *>(buffer.data()), buffer.size()));
}

bool InputFile::seek(std::uint64_t offset) {
    pendingAt_ = pendingEnd_ = 0;
    return ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool InputFile::skip(std::uint64_t count) {
    const std::size_t ahead =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, pending().size()));
    pendingAt_ += ahead;
    count -= ahead;
    if (count == 0) return true;
    if (count > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::lseek(fd_.get(), static_cast<off_t>(count), SEEK_CUR) >= 0;
}

std::size_t InputFile::fill() {
    if (!ahead_) ahead_ = std::make_unique_for_overwrite<char[]>(kFillBytes);
    std::error_code ignored;  // a read error ends the text, as the end of the file does
    pendingAt_ = 0;
    pendingEnd_ = readFully(fd_.get(), std::span(ahead_.get(), kFillBytes), ignored);
    return pendingEnd_;
}

bool InputFile::nextIs(char c) {
    if (pendingAt_ == pendingEnd_ && fill() == 0) return false;
    return ahead_[pendingAt_] == c;
}

std::optional<std::string> InputFile::readLine(std::size_t capacity) {
    std::string line;
    while (line.size() < capacity) {
        if (pendingAt_ == pendingEnd_ && fill() == 0) break;
        // The piece that may still join the line, searched whole for its end.
        const std::string_view piece = pending().substr(0, capacity - line.size());
        const std::size_t feed = piece.find('\n');
        if (feed != std::string_view::npos) {
            // Text mode: a carriage return directly before a line feed is dropped.
            const bool carriageReturn = feed > 0 && piece[feed - 1] == '\r';
            line.append(piece.substr(0, carriageReturn ? feed - 1 : feed));
            line.push_back('\n');
            pendingAt_ += feed + 1;
            break;
        }
        line.append(piece);
        pendingAt_ += piece.size();
        // A carriage return that ends the piece may yet stand before a line feed.
        if (line.back() == '\r' && nextIs('\n')) {
            line.back() = '\n';
            ++pendingAt_;
            break;
        }
    }
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace wexpost
