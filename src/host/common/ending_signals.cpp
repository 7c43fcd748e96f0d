/*
 * Lets a run ended by a signal remove its busy file and log its end before it dies. The setters
 * record the busy file, log descriptor and gathered lines in file-scope variables, the handler's
 * only way to learn them. The first busy file or descriptor installs the handlers, and they go
 * once neither is left. DeferEndingSignals blocks the same signals around steps that must finish.
 */
#include "host/common/ending_signals.h"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/fido_date.h"
#include "host/common/civil_date.h"

namespace wexpost::host {
namespace {

// What the handler needs, set before it is installed.
char heldBusyFile[PATH_MAX] = {};
volatile int logFd = -1;
const char *volatile gatheredBytes = nullptr;
const volatile sig_atomic_t *volatile gatheredLength = nullptr;
// Worked out by install(), because localtime_r() is not async-signal-safe and so cannot be called
// in the handler.
long utcOffset = 0;  // of local time, when the handlers were installed
bool installed = false;

// The signals that end a run from outside.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Copies without the closing zero and returns the place after the last byte, so that calls chain
// and the line's length is a pointer difference.
char *put(char *to, const char *text) {
    while (*text != '\0') *to++ = *text++;
    return to;
}

char *putTwoDigits(char *to, long value) {
    *to++ = static_cast<char>('0' + (value / 10) % 10);
    *to++ = static_cast<char>('0' + value % 10);
    return to;
}

extern "C" void onEndingSignal(int signal) {
    // The calls below may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    if (heldBusyFile[0] != '\0') ::unlink(heldBusyFile);
    if (logFd >= 0) {
        // Gathered lines go out first, so the log keeps its order with the ending line last.
        if (gatheredBytes != nullptr && gatheredLength != nullptr && *gatheredLength > 0) {
            [[maybe_unused]] const ssize_t gathered =
                ::write(logFd, gatheredBytes, static_cast<std::size_t>(*gatheredLength));
        }
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char line[128];
        const std::size_t length = endingSignalLine(signal, now.tv_sec, utcOffset, line);
        [[maybe_unused]] const ssize_t written = ::write(logFd, line, length);
    }
    errno = savedErrno;
    // With the default action back, the raised signal ends the process, and its parent sees a
    // death by that signal, not an ordinary exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void install() {
    if (installed) return;
    const time_t now = ::time(nullptr);
    tm local{};
    if (::localtime_r(&now, &local) != nullptr) utcOffset = local.tm_gmtoff;
    for (const int signal : kEndingSignals) std::signal(signal, onEndingSignal);
    installed = true;
}

void uninstallWhenUnused() {
    // Either a held busy file or a log descriptor keeps the handlers; gathered bytes alone do not.
    if (!installed || heldBusyFile[0] != '\0' || logFd >= 0) return;
    for (const int signal : kEndingSignals) std::signal(signal, SIG_DFL);
    installed = false;
}

}  // namespace

std::size_t endingSignalLine(int signal, long long when, long offset, char *line) {
    // The civil date without the C library, which a signal handler must not
    // call.
    const long long local = when + offset;
    long long days = local / 86400;
    long long seconds = local % 86400;
    // Division rounds toward zero, so a local time before 1970 leaves a negative rest. With when 0
    // and offset -3600, days is 0 and seconds -3600; this makes them -1 and 82800, which is 31 Dec
    // 23:00:00.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    const long day = date.day;
    const int month = date.month - 1;  // as monthName() counts

    const char *name = signal == SIGINT    ? "SIGINT"
                       : signal == SIGTERM ? "SIGTERM"
                       : signal == SIGHUP  ? "SIGHUP"
                                           : "a signal";
    char *end = line;
    end = put(end, "! ");
    end = putTwoDigits(end, day);
    *end++ = ' ';
    end = put(end, monthName(month));
    *end++ = ' ';
    end = putTwoDigits(end, static_cast<long>(seconds / 3600));
    *end++ = ':';
    end = putTwoDigits(end, static_cast<long>(seconds / 60 % 60));
    *end++ = ':';
    end = putTwoDigits(end, static_cast<long>(seconds % 60));
    end = put(end, " WEXP  run ended by ");
    end = put(end, name);
    end = put(end, "; the next run completes or discards what it left\n");
    return static_cast<std::size_t>(end - line);
}

DeferEndingSignals::DeferEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &previous_);
}

// Restores the saved mask instead of unblocking, so an inner object leaves the signals blocked for
// an outer one.
DeferEndingSignals::~DeferEndingSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void removeOnEndingSignal(const std::filesystem::path &busyFile) {
    const std::string &name = busyFile.native();
    if (name.size() >= sizeof heldBusyFile) return;
    if (name.empty()) {
        heldBusyFile[0] = '\0';
        uninstallWhenUnused();
        return;
    }
    std::memcpy(heldBusyFile, name.c_str(), name.size() + 1);
    install();
}

void writeGatheredOnEndingSignal(const char *bytes, const volatile sig_atomic_t *length) {
    gatheredBytes = nullptr;  // never a pair half set
    gatheredLength = length;
    gatheredBytes = bytes;
}

void logEndingSignalTo(int fd) {
    logFd = fd;
    if (fd >= 0)
        install();
    else
        uninstallWhenUnused();
}

}  // namespace wexpost::host
