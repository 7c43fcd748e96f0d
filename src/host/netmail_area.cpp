/*
 * Treats a directory of N.msg files as a message area: lists, reads and deletes messages, stores
 * new ones and changes the attribute word in place. store() writes a temporary file and then links
 * it to a free number, so a message appears under its name only when it is complete. nextNumber()
 * finds the first candidate from the directory and the mark in 1.msg; after that nextFree_ carries
 * the number from one store() to the next.
 */
#include "host/netmail_area.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <span>

#include "base/byte_coding.h"
#include "base/file_descriptor.h"
#include "base/files.h"
#include "host/msg_format.h"

namespace wexpost::host {
namespace {

// The largest number accepted, 2147483648. The one after it still fits in 32 bits, so adding 1 to
// the highest number found cannot wrap.
constexpr std::uint32_t kLargestNumber = 0x80000000u;
// How many taken numbers store() steps over before it gives up.
constexpr int kLinkAttempts = 1000;

// Together with the process number it keeps the temporary names of concurrent store() calls apart.
std::atomic<unsigned> temporaryCounter{0};

// The reply-to field of 1.msg; 0 when 1.msg is missing or too short.
std::uint16_t highWaterMark(const NetmailArea &area) {
    std::string bytes;
    if (readWholeFile(area.messagePath(1), bytes)) return 0;
    return loadLe16(bytes, msg::kReplyTo).value_or(0);
}

}  // namespace

// Accepts just the spelling that messagePath() produces, so number and file lead to each other:
// "12.msg" is 12, while "012.msg", "0.msg", ".msg" and "12.MSG" give 0, meaning no message.
std::uint32_t messageNumberOf(std::string_view fileName) {
    constexpr std::string_view kSuffix = ".msg";
    if (fileName.size() <= kSuffix.size() || !fileName.ends_with(kSuffix)) return 0;
    const std::string_view digits = fileName.substr(0, fileName.size() - kSuffix.size());
    // Ten digits at most keep the sum below within 64 bits, so the range check at the end sees the
    // true value.
    if (digits.front() == '0' || digits.size() > 10) return 0;
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number > kLargestNumber ? 0 : static_cast<std::uint32_t>(number);
}

std::filesystem::path NetmailArea::messagePath(std::uint32_t number) const {
    return directory_ / (std::to_string(number) + ".msg");
}

Result<std::vector<std::uint32_t>> NetmailArea::messageNumbers() const {
    std::vector<std::uint32_t> numbers;
    std::error_code error;
    std::filesystem::directory_iterator it(directory_, error);
    if (error)
        return Result<std::vector<std::uint32_t>>::failure(
            "cannot read the netmail area " + directory_.string() + ": " + error.message());
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        if (const std::uint32_t number = messageNumberOf(it->path().filename().string()))
            numbers.push_back(number);
    }
    // A failed increment makes the iterator equal to the end and so can finish the loop by itself.
    // Checking again here keeps a partial list from passing as the whole area.
    if (error)
        return Result<std::vector<std::uint32_t>>::failure(
            "cannot read the netmail area " + directory_.string() + ": " + error.message());
    // nextNumber() relies on this order when it takes the last entry as the highest.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

Result<std::string> NetmailArea::read(std::uint32_t number) const {
    std::string bytes;
    if (const std::error_code error = readWholeFile(messagePath(number), bytes))
        return Status::failed(messagePath(number).string(), error);
    return bytes;
}

Result<std::uint32_t> NetmailArea::nextNumber() const {
    const auto numbers = messageNumbers();
    if (!numbers) return numbers.status();
    // Number 1 is never given out, as 1.msg holds the high-water mark. An empty area starts at 2;
    // messages 1 and 5 with a mark of 9 give 10, so numbers up to the mark are not used again.
    std::uint32_t next = 2;
    if (!numbers->empty()) next = std::max(next, numbers->back() + 1);
    next = std::max(next, static_cast<std::uint32_t>(highWaterMark(*this)) + 1);
    return next;
}

Result<std::uint32_t> NetmailArea::store(std::string_view bytes) const {
    // The name does not end in ".msg", so messageNumbers() passes over the file while it is being
    // written.
    const std::filesystem::path temporary =
        directory_ / (".wexpost-" + std::to_string(::getpid()) + "-" +
                      std::to_string(temporaryCounter++) + ".tmp");
    if (const std::error_code error = writeFlushedFile(temporary, bytes, O_EXCL))
        return Status::failed("cannot write " + temporary.string(), error);

    // Zero stands for "not scanned yet"; the directory is read once per object and not for every
    // message.
    if (nextFree_ == 0) {
        const auto scanned = nextNumber();
        if (!scanned) {
            ::unlink(temporary.c_str());
            return scanned;
        }
        nextFree_ = *scanned;
    }
    // Names another writer took since are stepped over below.
    std::uint32_t number = nextFree_;
    for (int attempt = 0; attempt < kLinkAttempts && number <= kLargestNumber;
         ++attempt, ++number) {
        const std::filesystem::path target = messagePath(number);
        // link() fails when the name exists, where a rename would replace another writer's
        // message. With 7.msg and 8.msg taken since the scan, a start at 7 ends at 9.
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            syncDirectory(directory_);
            nextFree_ = number + 1;
            return number;
        }
        if (errno != EEXIST) {
            // Saved before unlink(), which may change errno.
            const std::error_code error = lastError();
            ::unlink(temporary.c_str());
            return Status::failed("cannot link " + target.string(), error);
        }
    }
    ::unlink(temporary.c_str());
    // Reached when all attempts met a taken number or the largest number was passed.
    return Status::failed("no free message number in " + directory_.string());
}

Status NetmailArea::remove(std::uint32_t number) const {
    const std::filesystem::path file = messagePath(number);
    if (::unlink(file.c_str()) != 0)
        return Status::failed("cannot delete " + file.string(), lastError());
    syncDirectory(directory_);
    return {};
}

Status NetmailArea::writeAttribute(std::uint32_t number, std::uint16_t attribute) const {
    const std::filesystem::path file = messagePath(number);
    // The file is changed in place, not replaced, so the rest of the message stays as it is on
    // disk.
    FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid()) return Status::failed("cannot open " + file.string(), lastError());
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return Status::failed("cannot examine " + file.string(), lastError());
    // Writing at the attribute's offset in a shorter file could extend it, so such a file is
    // refused untouched.
    if (status.st_size < static_cast<off_t>(msg::kHeaderSize))
        return Status::failed(file.string() + " is shorter than its header");
    char word[2];
    storeLe16(std::span<char>(word, 2), 0, attribute);
    // Two bytes have to be written in full before the flush is tried; either failure is reported
    // with the errno it left.
    if (::pwrite(fd.get(), word, 2, static_cast<off_t>(msg::kAttribute)) != 2 ||
        ::fsync(fd.get()) != 0)
        return Status::failed("cannot write " + file.string(), lastError());
    return {};
}

}  // namespace wexpost::host
