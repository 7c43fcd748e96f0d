// A file open for reading, closed when the object goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "base/file_identity.h"

namespace wexpost {

class InputFile {
public:
    enum class Sharing {
        Any,          // other processes may write meanwhile
        DenyWriters,  // a shared lock taken without waiting: a file that another
                      // process holds locked for writing does not open
    };

    // Opens a file for reading; nullopt when it does not exist, is not a
    // regular file (a FIFO or a device is refused without waiting on it), or
    // (DenyWriters) is locked for writing.
    static std::optional<InputFile> open(const std::filesystem::path &file,
                                         Sharing sharing = Sharing::Any);
    // Takes over a descriptor already open for reading; nullopt (closing it)
    // when it is not a regular file. Reads start where the descriptor stands.
    static std::optional<InputFile> adopt(FileDescriptor fd);
    // The same for a descriptor whose status `info` was taken of the very
    // file it is open on (no further status call); nullopt (closing it) when
    // `info` is not a regular file's.
    static std::optional<InputFile> adopt(FileDescriptor fd, const struct stat &info);

    std::uint64_t size() const { return size_; }
    std::uint32_t mode() const { return mode_; }
    // The file's identity as it was opened (before any read).
    const FileIdentity &identity() const { return identity_; }

    // Reads up to buffer.size() bytes, retrying short reads until the end of
    // the file; returns the count. A read error counts as the end of the file.
    std::size_t read(std::span<char> buffer);
    std::size_t read(std::span<std::byte> buffer);
    // Positions the next read; false when the position cannot be taken.
    bool seek(std::uint64_t offset);
    // Moves the next read `count` bytes on, past bytes that are not needed;
    // false when the position cannot be taken. A position beyond the end of
    // the file reads as its end.
    bool skip(std::uint64_t count);

    // Reads the next line as a text-mode stream would: up to and including the
    // line feed, at most `capacity` characters (a longer line comes in pieces);
    // a carriage return before the line feed is dropped. nullopt at the end.
    std::optional<std::string> readLine(std::size_t capacity);

private:
    InputFile(FileDescriptor fd, const struct stat &info)
        : fd_(std::move(fd)),
          size_(static_cast<std::uint64_t>(info.st_size)),
          mode_(static_cast<std::uint32_t>(info.st_mode & 07777)),
          identity_(identityOf(info)) {}
    // Bytes read ahead by readLine and not yet taken.
    std::string_view pending() const {
        return ahead_ ? std::string_view(ahead_.get() + pendingAt_, pendingEnd_ - pendingAt_)
                      : std::string_view();
    }
    // Reads the next block once every byte read ahead is taken; the count read.
    std::size_t fill();
    // Whether the next byte (read ahead when needed) is c.
    bool nextIs(char c);

    static constexpr std::size_t kFillBytes = 16384;  // read ahead for lines

    FileDescriptor fd_;
    std::uint64_t size_ = 0;
    std::uint32_t mode_ = 0;
    FileIdentity identity_;
    std::unique_ptr<char[]> ahead_;  // kFillBytes, from the first line read on
    std::size_t pendingAt_ = 0;      // the next byte of ahead_ not yet taken
    std::size_t pendingEnd_ = 0;     // behind the last byte read into ahead_
};

}  // namespace wexpost
