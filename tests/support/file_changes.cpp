/*
 * Alters a file while hiding the change from anyone who compares only size and modification time.
 * The old times are read first, the content is then rewritten or replaced, and the times are put
 * back last, since writing would move them again.
 */
#include "support/file_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace wexpost::testing {
namespace {

void write(const std::filesystem::path &file, std::string_view content, std::ios::openmode mode) {
    std::ofstream out(file, mode);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed open or write leaves the stream in a failed state, so this one check after the
    // flush catches those too.
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

std::string describe(FileChange change) {
    switch (change) {
        case FileChange::InPlaceSameSize:
            return "rewritten in place, same size and time";
        case FileChange::ReplacedByRename:
            return "replaced by rename, same size and time";
        case FileChange::Removed:
            return "removed";
    }
    return "?";
}

void changeFile(const std::filesystem::path &file, std::string_view content, FileChange change) {
    struct stat before {};
    if (::stat(file.c_str(), &before) != 0) throw std::runtime_error("no " + file.string());
    // In the order utimensat expects: access time, then modification time.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    switch (change) {
        case FileChange::InPlaceSameSize:
            // Opened without truncating: the bytes change, the inode stays.
            write(file, content, std::ios::binary | std::ios::in | std::ios::out);
            break;
        case FileChange::ReplacedByRename: {
            // Written beside the target so that the rename stays within one file system; both
            // files exist at once, so the new one has another inode.
            const std::filesystem::path fresh = file.string() + ".new";
            write(fresh, content, std::ios::binary | std::ios::trunc);
            std::filesystem::rename(fresh, file);
            break;
        }
        case FileChange::Removed:
            std::filesystem::remove(file);
            // No file is left whose times could be set.
            return;
    }
    // This call itself moves the change time to now, which it cannot set back.
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the times of " + file.string());
}

void waitToSettle(long long settleNs) {
    // One clock tick more than the settle time: file times come from a coarse clock.
    std::this_thread::sleep_for(std::chrono::nanoseconds(settleNs) + std::chrono::milliseconds(20));
}

}  // namespace wexpost::testing
