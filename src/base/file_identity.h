// What tells one state of a file from another without reading it: the file
// it is (device and inode) and the marks every change of its bytes leaves
// (size, modification and change times, to the nanosecond).
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>

namespace wexpost {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // st_mtim
    std::int64_t changedNs = 0;   // st_ctim: no process can set it back

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

inline constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

inline FileIdentity identityOf(const struct stat &info) {
    const auto ns = [](const struct timespec &t) {
        return std::int64_t{t.tv_sec} * kNanosecondsPerSecond + t.tv_nsec;
    };
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

// The real-time clock in nanoseconds, as the file times count: what
// settledBefore() takes as the moment of a read.
inline std::int64_t realTimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Whether content read at `readAtNs` (the real-time clock, taken before the
// read began) is sure to be told apart from every later change by the
// identity taken with it: true once the file's last change lies more than
// `settleNs` before the read. A change made in the same clock tick as the
// read, or one the file system stamps coarsely (2 s on FAT) or by another
// machine's clock (a network file system), may leave the same times behind;
// such a file is read again until it has settled.
constexpr bool settledBefore(const FileIdentity &identity, std::int64_t readAtNs,
                             std::int64_t settleNs) {
    return identity.changedNs < readAtNs - settleNs && identity.modifiedNs < readAtNs - settleNs;
}

}  // namespace wexpost
