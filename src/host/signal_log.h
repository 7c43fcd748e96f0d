// A log line when a signal ends the program (SIGINT, SIGTERM, SIGHUP): a
// sysop who finds a run cut short sees when and by what. The line is written
// from the signal handler with async-signal-safe calls only; then the signal
// goes on to the handler that was there before (the one that removes the
// tosser's busy file) or ends the process as it would have.
#pragma once

#include <csignal>

namespace wexpost::host {

class SignalLog {
public:
    // Logs into the file descriptor `logFd`, which must stay open while the
    // object lives. A signal that is ignored stays ignored.
    explicit SignalLog(int logFd);
    // Gives the signals back the handlers they had.
    ~SignalLog();
    SignalLog(const SignalLog &) = delete;
    SignalLog &operator=(const SignalLog &) = delete;
};

// The log line for a signal at the local time `seconds` (since the epoch,
// the zone's offset already added), with its line feed, into `buffer`; its
// length. Async-signal-safe.
std::size_t formatSignalLine(int signal, long long seconds, char *buffer, std::size_t size);

}  // namespace wexpost::host
