/*
 * Counts step boundaries and area writes, and makes a chosen one end the process or fail.
 * armFaultHooks() comes first in each run, since the counts live in one static object shared by
 * the whole process. Both forms of writeToArea() consult it; with no hook armed, they go straight
 * to the real writes. The hook for moved replies is kept apart, and arming does not touch it.
 */
#include "host/common/fault_hook.h"

#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/decimal.h"
#include "base/file_descriptor.h"

namespace wexpost::host {
namespace {

// A positive count from the environment; 0 when unset or not a count.
unsigned long countFromEnvironment(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr) return 0;
    const std::int64_t count = parseDecimal(value);
    return count > 0 ? static_cast<unsigned long>(count) : 0;
}

struct Hooks {
    unsigned long faultAfter = 0;
    unsigned long failingWrite = 0;
    unsigned long points = 0;
    unsigned long writes = 0;
};

Hooks &hooks() {
    static Hooks instance;
    return instance;
}

MovedReplyHook &movedReplyHook() {
    static MovedReplyHook instance;
    return instance;
}

}  // namespace

void armFaultHooks() {
    hooks() = Hooks{countFromEnvironment("WEXPOST_FAULT_AFTER"),
                    countFromEnvironment("WEXPOST_FAULT_ENOSPC"), 0, 0};
}

void faultPoint() {
    Hooks &h = hooks();
    if (h.faultAfter == 0) return;
    // Strikes on equality, so the count that faultHookReport() gives is of boundaries passed.
    // SIGKILL cannot be caught, so neither destructors nor the ending signal handler run, as in a
    // crash.
    if (++h.points == h.faultAfter) {
        ::kill(::getpid(), SIGKILL);
        ::_exit(137);  // not reached
    }
}

std::string faultHookReport() {
    const Hooks &h = hooks();
    std::string report;
    if (h.faultAfter != 0) report += "fault points passed: " + std::to_string(h.points) + "\n";
    if (h.failingWrite != 0) report += "writes passed: " + std::to_string(h.writes) + "\n";
    return report;
}

std::error_code writeToArea(int fd, std::string_view bytes) {
    Hooks &h = hooks();
    // Once reached, the limit stays reached: with 3, writes 1 and 2 pass, and the third and all
    // later ones fail before a byte is written. Writes are counted only while this hook is armed.
    if (h.failingWrite != 0 && ++h.writes >= h.failingWrite)
        return std::make_error_code(std::errc::no_space_on_device);
    if (h.faultAfter != 0 && bytes.size() > 1) {
        // Rounds down: 5 bytes go out as 2, then 3. A single byte cannot be torn, so it skips this
        // branch and its boundary.
        const std::size_t half = bytes.size() / 2;
        if (std::error_code error = writeAll(fd, bytes.substr(0, half))) return error;
        faultPoint();
        return writeAll(fd, bytes.substr(half));
    }
    return writeAll(fd, bytes);
}

std::error_code writeToArea(int fd, std::span<const std::string_view> pieces) {
    const Hooks &h = hooks();
    if (h.failingWrite != 0 || h.faultAfter != 0) {
        // A test: the hooks see one write of the whole.
        std::string whole;
        // Joined, the pieces count as one write and tear at the middle of the whole, not once per
        // piece.
        for (const std::string_view piece : pieces) whole += piece;
        return writeToArea(fd, whole);
    }
    constexpr std::size_t kMostAtOnce = 64;  // below every system's IOV_MAX
    std::array<iovec, kMostAtOnce> vector{};
    std::size_t first = 0;      // the piece the next write begins in
    std::size_t firstDone = 0;  // of it, the bytes already written
    for (;;) {
        // Steps over finished and empty pieces, so writev() is always asked for at least one byte
        // and a result of 0 below can only mean trouble.
        while (first < pieces.size() && pieces[first].size() == firstDone) {
            ++first;
            firstDone = 0;
        }
        if (first == pieces.size()) return {};
        std::size_t count = 0;
        for (std::size_t i = first; i < pieces.size() && count < vector.size(); ++i) {
            const std::string_view piece = i == first ? pieces[i].substr(firstDone) : pieces[i];
            vector[count++] = {const_cast<char *>(piece.data()), piece.size()};
        }
        const ssize_t written = ::writev(fd, vector.data(), static_cast<int>(count));
        if (written < 0) {
            // Nothing was written, so first and firstDone still hold and the same vector is built
            // again.
            if (errno == EINTR) continue;
            return lastError();
        }
        if (written == 0) return std::make_error_code(std::errc::io_error);
        // Steps over what was written, piece by piece.
        auto left = static_cast<std::size_t>(written);
        // A short write may end inside a piece. With pieces of 3, 0 and 4 bytes and 5 written, the
        // first two are passed and firstDone becomes 2, so the next round sends the last 2 bytes.
        while (first < pieces.size() && left >= pieces[first].size() - firstDone) {
            left -= pieces[first].size() - firstDone;
            ++first;
            firstDone = 0;
        }
        firstDone += left;
    }
}

void setMovedReplyHook(MovedReplyHook hook) { movedReplyHook() = std::move(hook); }

void replyMoved(const std::filesystem::path &message) {
    if (const MovedReplyHook &hook = movedReplyHook()) hook(message);
}

}  // namespace wexpost::host
