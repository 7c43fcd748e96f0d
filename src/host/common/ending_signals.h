// What SIGINT, SIGTERM and SIGHUP do to a run: the busy file the run holds is
// removed (the tosser must not wait for it for ever) and a line goes to the
// log, with async-signal-safe calls only; then the signal ends the process as
// it would have. The commit protocol needs nothing more: the next run
// completes or discards what this one left.
#pragma once

#include <signal.h>

#include <cstddef>
#include <filesystem>

namespace wexpost::host {

// The busy file to remove when an ending signal arrives; installs the
// handlers. An empty path forgets it.
void removeOnEndingSignal(const std::filesystem::path &busyFile);

// The log descriptor (open for appending) that gets a line when an ending
// signal arrives; installs the handlers. -1 forgets it.
void logEndingSignalTo(int fd);

// Log lines gathered and not yet written (host_log.h): the handler writes
// the first `*length` bytes at `bytes` before its own line. Null forgets them.
void writeGatheredOnEndingSignal(const char *bytes, const volatile sig_atomic_t *length);

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that a step that
// must not be cut in two (the moves of a batch) ends first; a signal that
// arrived meanwhile is handled when the object goes away.
class DeferEndingSignals {
public:
    DeferEndingSignals();
    ~DeferEndingSignals();
    DeferEndingSignals(const DeferEndingSignals &) = delete;
    DeferEndingSignals &operator=(const DeferEndingSignals &) = delete;

private:
    sigset_t previous_;
};

// The log line the handler writes for `signal` at `when` (seconds since the
// epoch, `utcOffset` seconds east of UTC) into `line`; its length, line feed
// included. Async-signal-safe; at most 128 bytes.
std::size_t endingSignalLine(int signal, long long when, long utcOffset, char *line);

}  // namespace wexpost::host
