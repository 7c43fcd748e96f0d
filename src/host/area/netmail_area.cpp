/*
 * Finds, opens, reads, numbers and adds the "<n>.msg" files of one directory. Reading goes through
 * open(), which checks the file behind the descriptor, and then read() or readMessage(). Adding
 * goes through place() or store(), which take a first candidate from firstFree() and step upwards
 * until a name can be claimed without replacing another. Both share nextFree_, so the directory is
 * scanned at most once while scans succeed, and an outside writer's new names show up as EEXIST.
 */
#include "host/area/netmail_area.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "base/byte_coding.h"
#include "base/files.h"
#include "host/area/msg_format.h"

namespace wexpost::host {
namespace {

// Small enough that adding 1 to a valid number cannot wrap 32 bits, which nextNumberAfter() and
// the claiming loops rely on.
constexpr std::uint32_t kLargestNumber = 0x80000000u;
// Bounds how many taken names place() and store() step over before they give up.
constexpr int kLinkAttempts = 1000;

// The reply-to field of 1.msg; 0 when 1.msg is missing, too short or not a
// regular file.
std::uint16_t highWaterMark(const NetmailArea &area) {
    // Each failure yields 0, which leaves numbering to the listing alone. The open goes through
    // area.open(), so a symbolic link named 1.msg is not followed either.
    MessageFile file;
    if (area.open(1, O_RDONLY, file)) return 0;
    char header[msg::kHeaderSize];
    std::error_code error;
    const std::size_t got = readFully(file.fd.get(), header, error);
    return loadLe16(std::string_view(header, got), msg::kReplyTo).value_or(0);
}

// A file that nobody sees until it is linked: O_TMPFILE where the file system
// has it, else a temporary name (removed again once linked).
struct UnnamedFile {
    FileDescriptor fd;
    std::string temporaryName;  // empty for an O_TMPFILE file
};

// On success the caller owns the descriptor and, if temporaryName is not empty, also that name,
// which it must remove on every path.
std::error_code createUnnamed(const std::filesystem::path &directory, UnnamedFile &file) {
    file.fd = FileDescriptor(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file.fd.valid()) return {};
    // These three errors mean that O_TMPFILE is not available here; others, such as a full disk or
    // a missing directory, would hit the fallback as well and are reported at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return lastError();
    // Prefix and suffix must keep matching isStrayTemporary(), or leftovers would no longer be
    // listed as strays. The 4 passed below is the length of ".tmp", and mkostemps() writes the
    // chosen name back into the string.
    file.temporaryName = (directory / ".wexpost-XXXXXX.tmp").string();
    file.fd = FileDescriptor(::mkostemps(file.temporaryName.data(), 4, O_CLOEXEC));
    if (!file.fd.valid()) return lastError();
    // mkstemp makes the file private (0600); a message gets what open() gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(file.fd.get(), 0666 & ~mask);
    return {};
}

// Returns 0, or -1 with errno set; an existing target gives EEXIST in both forms and is left
// alone.
int linkUnnamed(const UnnamedFile &file, const std::filesystem::path &target) {
    if (!file.temporaryName.empty()) return ::link(file.temporaryName.c_str(), target.c_str());
    // An unnamed file has no path to link from, so its entry under /proc stands in.
    // AT_SYMLINK_FOLLOW is needed because that entry is a symbolic link, which would otherwise be
    // linked itself.
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd.get());
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace

std::uint32_t messageNumberOf(std::string_view fileName) {
    constexpr std::string_view kSuffix = ".msg";
    if (fileName.size() <= kSuffix.size() || !fileName.ends_with(kSuffix)) return 0;
    const std::string_view digits = fileName.substr(0, fileName.size() - kSuffix.size());
    // Without leading zeros each number has exactly one name, and 0 stays free to mean "not a
    // message". Ten digits are enough for 2147483648 and cannot overflow the 64-bit sum.
    if (digits.front() == '0' || digits.size() > 10) return 0;
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number > kLargestNumber ? 0 : static_cast<std::uint32_t>(number);
}

bool isStrayTemporary(std::string_view fileName) {
    return (fileName.starts_with(".wexpost-") && fileName.ends_with(".tmp")) ||
           fileName.starts_with("wexpost.handled.tmp");
}

std::filesystem::path NetmailArea::messagePath(std::uint32_t number) const {
    return directory_ / (std::to_string(number) + ".msg");
}

Result<std::vector<std::uint32_t>> NetmailArea::messageNumbers(
    std::vector<std::string> *strays) const {
    const auto failure = [&](std::error_code error) {
        return Status::failed("cannot read the netmail area " + directory_.string(), error);
    };
    DIR *directory = ::opendir(directory_.c_str());
    if (directory == nullptr) return failure(lastError());
    // Names are judged by spelling alone: whatever is called "7.msg" takes the number 7, even if
    // open() would refuse it.
    std::vector<std::uint32_t> numbers;
    // readdir() returns null both at the end and on an error, and only errno tells them apart. It
    // is cleared before each call because the work in the loop may set it.
    errno = 0;
    while (const dirent *entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (const std::uint32_t number = messageNumberOf(name))
            numbers.push_back(number);
        else if (strays != nullptr && isStrayTemporary(name))
            strays->emplace_back(name);
        errno = 0;
    }
    // Taken before closedir(), which may change errno.
    const std::error_code error = errno != 0 ? lastError() : std::error_code();
    ::closedir(directory);
    if (error) return failure(error);
    // Directory order is arbitrary, while nextNumberAfter() takes the last element as the highest.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::error_code NetmailArea::areaDevice(dev_t &device) const {
    // Only a successful lookup is kept; after a failure the next call tries again.
    if (!device_) {
        struct stat info {};
        if (::stat(directory_.c_str(), &info) != 0) return lastError();
        device_ = info.st_dev;
    }
    device = *device_;
    return {};
}

std::error_code NetmailArea::open(std::uint32_t number, int access, MessageFile &file) const {
    dev_t device = 0;
    if (const std::error_code error = areaDevice(device)) return error;
    if (const std::error_code error =
            openRegularFile(messagePath(number), access | O_NOFOLLOW, file.fd, file.info))
        return error;
    // The check uses the status of the opened file, not of its name, so a name swapped in the
    // meantime makes no difference. The descriptor is closed on refusal, so the caller is left
    // without a usable file.
    if (file.info.st_dev != device) {
        file.fd = FileDescriptor();
        return foreignFileSystem();
    }
    return {};
}

Result<std::string> NetmailArea::read(std::uint32_t number, std::size_t limit) const {
    const auto failure = [&](std::error_code error) {
        return Status::failed(messagePath(number).string(), error);
    };
    MessageFile file;
    if (const std::error_code error = open(number, O_RDONLY, file)) return failure(error);
    // Refuses a large file before memory is reserved for it; readRest() gets the limit too, since
    // the file may grow after it was opened.
    if (file.size() > limit) return failure(std::make_error_code(std::errc::file_too_large));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file.size()));
    if (const std::error_code error = readRest(file.fd.get(), bytes, limit)) return failure(error);
    return bytes;
}

std::uint32_t NetmailArea::nextNumberAfter(std::span<const std::uint32_t> numbers) const {
    // Starts at 2 because 1.msg is kept for the high-water mark. With messages 1 and 5 and a mark
    // of 9, next goes from 2 to 6 to 10; number 6 would lie below the mark and never be exported.
    std::uint32_t next = 2;
    if (!numbers.empty()) next = std::max(next, numbers.back() + 1);
    return std::max(next, static_cast<std::uint32_t>(highWaterMark(*this)) + 1);
}

Result<std::uint32_t> NetmailArea::nextNumber() const {
    const auto numbers = messageNumbers();
    if (!numbers) return numbers.status();
    return nextNumberAfter(*numbers);
}

Result<std::uint32_t> NetmailArea::firstFree() {
    // A failed scan leaves nextFree_ at 0, so the next call scans again.
    if (nextFree_ == 0) {
        const auto scanned = nextNumber();
        if (!scanned) return scanned;
        nextFree_ = *scanned;
    }
    return nextFree_;
}

bool NetmailArea::moveWithoutReplacing(const std::filesystem::path &file,
                                       const std::filesystem::path &target) {
    if (!linkInstead_) {
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // Only these errors switch to linking, for the rest of this object's life. Any other,
        // EEXIST included, goes back to place() in errno, so nothing that may change errno belongs
        // before the return.
        if (errno != EINVAL && errno != ENOSYS) return false;
        linkInstead_ = true;  // the file system cannot rename without replacing
    }
    if (::link(file.c_str(), target.c_str()) != 0) return false;
    ::unlink(file.c_str());
    return true;
}

Result<std::uint32_t> NetmailArea::place(const std::filesystem::path &file) {
    const auto first = firstFree();
    if (!first) return first;
    // Names another writer took since are stepped over.
    std::uint32_t number = *first;
    // If numbering begins at 12 and others have taken 12 and 13, the file becomes 14.msg and
    // nextFree_ 15. Past kLargestNumber the loop ends without a try.
    for (int attempt = 0; attempt < kLinkAttempts && number <= kLargestNumber;
         ++attempt, ++number) {
        const std::filesystem::path target = messagePath(number);
        if (moveWithoutReplacing(file, target)) {
            nextFree_ = number + 1;
            return number;
        }
        if (errno != EEXIST)
            return Status::failed("cannot move a reply to " + target.string(), lastError());
    }
    return Status::failed("no free message number in " + directory_.string());
}

Result<std::uint32_t> NetmailArea::store(std::string_view bytes) {
    UnnamedFile file;
    if (const std::error_code error = createUnnamed(directory_, file))
        return Status::failed("cannot write a message in " + directory_.string(), error);
    // Needed only for the fallback with a temporary name; an O_TMPFILE file that was never linked
    // vanishes with its descriptor.
    const auto forget = [&] {
        if (!file.temporaryName.empty()) ::unlink(file.temporaryName.c_str());
    };
    std::error_code error = writeAll(file.fd.get(), bytes);
    // Flushed before it is linked, since a tosser may read the message as soon as its name
    // appears, and a crash must not leave that name on unwritten data.
    if (!error && ::fsync(file.fd.get()) != 0) error = lastError();
    if (error) {
        forget();
        return Status::failed("cannot write a message in " + directory_.string(), error);
    }
    const auto first = firstFree();
    if (!first) {
        forget();
        return first;
    }
    std::uint32_t number = *first;
    for (int attempt = 0; attempt < kLinkAttempts && number <= kLargestNumber;
         ++attempt, ++number) {
        const std::filesystem::path target = messagePath(number);
        if (linkUnnamed(file, target) == 0) {
            // Removes just the temporary name; the message lives on under its number. The
            // directory is then synced so that the new name lasts, but a failure there is not
            // reported, as the message is already in the area.
            forget();
            (void)syncDirectory(directory_);
            nextFree_ = number + 1;
            return number;
        }
        if (errno != EEXIST) {
            // Saved first, because the unlink in forget() may overwrite errno.
            const std::error_code linkError = lastError();
            forget();
            return Status::failed("cannot link " + target.string(), linkError);
        }
    }
    forget();
    return Status::failed("no free message number in " + directory_.string());
}

Status NetmailArea::remove(std::uint32_t number) {
    const std::filesystem::path file = messagePath(number);
    // Leaves nextFree_ as it is, so a number below it is not given out again unless
    // startNumberingAt() sets it back.
    if (::unlink(file.c_str()) != 0)
        return Status::failed("cannot delete " + file.string(), lastError());
    return {};
}

std::error_code readMessage(const MessageFile &file, std::string &bytes, std::size_t limit) {
    // The caller may have read the start already, such as the header; the descriptor must stand
    // right behind those bytes.
    const std::size_t have = bytes.size();
    if (file.size() > limit) return std::make_error_code(std::errc::file_too_large);
    const auto expected = static_cast<std::size_t>(file.size());
    // A size equal to the limit is left to readRest(), as the extra byte would exceed the limit.
    // So is a file whose expected bytes are all here already.
    if (have < expected && expected < limit) {
        // One byte more than the status says: a read that returns less has
        // met the end of the file.
        bytes.resize(expected + 1);
        // With 190 bytes held of 1000, the buffer becomes 1001 and the read asks for 811; getting
        // 810 completes the file without a second read to find its end. Shorter reads go round
        // again.
        std::size_t got = have;
        for (;;) {
            const ssize_t n = ::read(file.fd.get(), bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const std::error_code error = lastError();
                // Cuts off the unfilled part, so that after an error the caller has just the bytes
                // it passed in.
                bytes.resize(have);
                return error;
            }
            got += static_cast<std::size_t>(n);
            // Its end, or as long as its status said (a read that asked for
            // more and stopped there met the end).
            if (n == 0 || got == expected) {
                bytes.resize(got);
                return {};
            }
            // The extra byte was filled, so the file is longer than its status said; readRest()
            // goes on from there under the same limit.
            if (got == bytes.size()) break;  // grown since it was opened
        }
    }
    return readRest(file.fd.get(), bytes, limit);
}

Status writeAttributeWord(const MessageFile &file, const std::filesystem::path &path,
                          std::uint16_t attribute) {
    // Writing at offset 186 of a shorter file would extend it instead of changing a header.
    if (file.size() < msg::kHeaderSize)
        return Status::failed(path.string() + " is shorter than its header");
    char word[2];
    storeLe16(std::span<char>(word, 2), 0, attribute);
    // Touches these two bytes alone, so header fields that another program changed meanwhile
    // survive. pwrite() also leaves the read position where it was, which readMessage() depends
    // on.
    if (::pwrite(file.fd.get(), word, 2, static_cast<off_t>(msg::kAttribute)) != 2)
        return Status::failed("cannot write " + path.string(), lastError());
    return {};
}

Status NetmailArea::writeAttribute(std::uint32_t number, std::uint16_t attribute) {
    MessageFile file;
    if (const std::error_code error = open(number, O_RDWR, file))
        return Status::failed("cannot open " + messagePath(number).string(), error);
    return writeAttributeWord(file, messagePath(number), attribute);
}

}  // namespace wexpost::host
