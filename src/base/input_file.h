// A file open for reading, closed when the object goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/file_descriptor.h"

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

    std::uint64_t size() const { return size_; }
    std::uint32_t mode() const { return mode_; }

    // Reads up to buffer.size() bytes, retrying short reads until the end of
    // the file; returns the count. A read error counts as the end of the file.
    std::size_t read(std::span<char> buffer);
    std::size_t read(std::span<std::byte> buffer);
    // Positions the next read; false when the position cannot be taken.
    bool seek(std::uint64_t offset);

    // Reads the next line as a text-mode stream would: up to and including the
    // line feed, at most `capacity` characters (a longer line comes in pieces);
    // a carriage return before the line feed is dropped. nullopt at the end.
    std::optional<std::string> readLine(std::size_t capacity);

private:
    InputFile(FileDescriptor fd, std::uint64_t size, std::uint32_t mode)
        : fd_(std::move(fd)), size_(size), mode_(mode) {}
    std::size_t fill();

    FileDescriptor fd_;
    std::uint64_t size_ = 0;
    std::uint32_t mode_ = 0;
    std::string pending_;        // bytes read ahead by readLine
    std::size_t pendingAt_ = 0;  // the next unread byte of pending_
};

}  // namespace wexpost
