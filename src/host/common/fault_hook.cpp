#include "host/common/fault_hook.h"

#include <signal.h>
#include <unistd.h>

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
    if (h.failingWrite != 0 && ++h.writes >= h.failingWrite)
        return std::make_error_code(std::errc::no_space_on_device);
    if (h.faultAfter != 0 && bytes.size() > 1) {
        const std::size_t half = bytes.size() / 2;
        if (std::error_code error = writeAll(fd, bytes.substr(0, half))) return error;
        faultPoint();
        return writeAll(fd, bytes.substr(half));
    }
    return writeAll(fd, bytes);
}

void setMovedReplyHook(MovedReplyHook hook) { movedReplyHook() = std::move(hook); }

void replyMoved(const std::filesystem::path &message) {
    if (const MovedReplyHook &hook = movedReplyHook()) hook(message);
}

}  // namespace wexpost::host
