// A netmail area: a directory of stored messages named "<n>.msg" (decimal,
// lower case, no leading zeros), which a tosser reads as soon as a name
// appears. 1.msg may hold the tosser's high-water mark: messages numbered at
// or below it are never exported again.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/file_descriptor.h"
#include "host/common/status.h"

namespace wexpost::host {

// The number of a message file name, or 0 when the name is not one
// ("9.MSG", "0002.msg", "x.msg" and numbers above 2^31 are not).
std::uint32_t messageNumberOf(std::string_view fileName);

// Whether a name in the area is a temporary file that an earlier run or post
// of this program left behind (".wexpost-*.tmp", "wexpost.handled.tmp*").
bool isStrayTemporary(std::string_view fileName);

// A stored message opened for reading, or for changing its header in place.
struct MessageFile {
    FileDescriptor fd;
    struct stat info {};

    std::uint64_t size() const { return static_cast<std::uint64_t>(info.st_size); }
};

class NetmailArea {
public:
    explicit NetmailArea(std::filesystem::path directory) : directory_(std::move(directory)) {}

    const std::filesystem::path &directory() const { return directory_; }
    std::filesystem::path messagePath(std::uint32_t number) const;

    // The numbers of the stored messages, ascending; the names of stray
    // temporary files into `strays` when given.
    Result<std::vector<std::uint32_t>> messageNumbers(
        std::vector<std::string> *strays = nullptr) const;

    // Opens a message as openRegularFile() opens (O_RDONLY or O_RDWR): never
    // waiting on a FIFO or device, which fails as not a regular file. Only a
    // regular file of the area itself is opened: a symbolic link is never
    // followed (symbolicLinkFile()), and a file on another file system than
    // the area's directory (a mount over the name) fails as
    // foreignFileSystem(). Whoever can put a name into the area thus cannot
    // make the robot read or write a file elsewhere; what is then done to
    // the message is done through `file.fd`, the file checked.
    std::error_code open(std::uint32_t number, int access, MessageFile &file) const;

    // The bytes of one message file, at most `limit` (EFBIG beyond), opened
    // as open() opens.
    Result<std::string> read(std::uint32_t number,
                             std::size_t limit = std::numeric_limits<std::size_t>::max()) const;

    // The number a new message gets: max(2, highest + 1, high-water + 1).
    Result<std::uint32_t> nextNumber() const;
    // The same for a listing already made (ascending, as messageNumbers()).
    std::uint32_t nextNumberAfter(std::span<const std::uint32_t> numbers) const;
    // Where numbering for place() and store() begins, instead of a scan of
    // the area at their first call.
    void startNumberingAt(std::uint32_t number) { nextFree_ = number; }

    // Moves a finished file (on the area's file system, under a name that
    // does not end in ".msg") into the area under the next free number, as
    // one atomic step that never overwrites: renameat2 with RENAME_NOREPLACE,
    // an existing name moving on to the next number. Where the file system
    // lacks that, link() and unlink(): between the two the file has both
    // names, which the caller must be able to tell (its link count is 2).
    Result<std::uint32_t> place(const std::filesystem::path &file);

    // Stores a new message (for `post`) without ever overwriting one or
    // showing a reader half a file: written into an unnamed file (or, where
    // the file system cannot make one, under a temporary name that does not
    // end in ".msg"), flushed, and linked to the next free number.
    Result<std::uint32_t> store(std::string_view bytes);

    // Deletes a message (its name: a link there goes, never what it names).
    Status remove(std::uint32_t number);

    // Overwrites the attribute word in the stored header, in place.
    Status writeAttribute(std::uint32_t number, std::uint16_t attribute);

private:
    Result<std::uint32_t> firstFree();
    // The device of the area's directory, looked up once.
    std::error_code areaDevice(dev_t &device) const;
    // One attempt of place(); false with errno set (EEXIST: the name is taken).
    bool moveWithoutReplacing(const std::filesystem::path &file,
                              const std::filesystem::path &target);

    std::filesystem::path directory_;
    // The number after the last one stored; 0 until the first store.
    std::uint32_t nextFree_ = 0;
    // The file system refused RENAME_NOREPLACE once: link and unlink since.
    bool linkInstead_ = false;
    // Of the directory, looked up once (also by the reading functions).
    mutable std::optional<dev_t> device_;
};

// The bytes of an open message from where its descriptor stands on, after
// what `bytes` already holds: at most `limit` in all (EFBIG beyond). One read
// where the file is as long as its status said when it was opened; a file
// that has grown since is read to its end.
std::error_code readMessage(const MessageFile &file, std::string &bytes, std::size_t limit);

// Writes the attribute word into the header of an open message.
Status writeAttributeWord(const MessageFile &file, const std::filesystem::path &path,
                          std::uint16_t attribute);

}  // namespace wexpost::host
