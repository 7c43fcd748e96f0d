// The host's log in the usual FidoNet style, one line per entry:
//
//   "! 16 Dec 15:04:05 WEXP  text"
//
// a mark character (a blank for an ordinary entry, "!" for an error), a
// blank, day, month and time, the program tag "WEXP", two blanks, the text.
#pragma once

#include <csignal>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_descriptor.h"
#include "base/files.h"
#include "host/common/status.h"

namespace wexpost::host {

// A line for the log that a part below the log's owner has to say, such as
// why a state file was started anew: an error (marked "!") or not.
struct LogNote {
    bool isError = false;
    std::string text;
};

class HostLog {
public:
    // Appends to the file, created when missing; an empty path writes to
    // standard error instead.
    static Result<HostLog> open(const std::filesystem::path &file);

    // A line as the plug-in hands it over: its first character is the mark.
    // The line feeds that end it are dropped (with a carriage return directly
    // before each), blanks at its end stay, line ends inside become blanks,
    // and every other control character is written \xHH, as any entry's.
    void pluginLine(std::string_view line);
    // An entry of the host's own.
    void info(std::string_view text) { write(' ', text); }
    void error(std::string_view text) { write('!', text); }
    void note(const LogNote &note) { write(note.isError ? '!' : ' ', note.text); }

    void write(char mark, std::string_view text);

    // An entry that matters only when another one follows it: written just
    // before the next entry, or never (dropHeld()). An idle run leaves no
    // trace this way.
    void hold(char mark, std::string_view text);
    void dropHeld() { held_.clear(); }
    // The entries written so far, held ones not counted until written.
    std::size_t written() const { return written_; }

    // The descriptor the lines go to (standard error's without a file).
    int descriptor() const { return fd_.valid() ? fd_.get() : 2; }

    // From now on the lines are gathered and written together by flush()
    // (or when the gathered lines fill 64 KiB, or the log goes away): a run
    // writes its log once per batch, not once per line. An ending signal
    // writes what is gathered before its own line (ending_signals.h).
    void gatherLines();
    // Writes the gathered lines, in one write where they fit.
    void flush();

    // The formatted line, without its line feed; the text's ending line feeds
    // are dropped as in pluginLine(), line ends inside become blanks and
    // other control characters \xHH (escapeControls()).
    static std::string format(char mark, std::string_view text, const std::tm &when);

    HostLog(HostLog &&) noexcept = default;
    HostLog &operator=(HostLog &&) = delete;
    ~HostLog();

private:
    // Lines gathered for one write. The length is what the signal handler
    // reads: it grows only once the bytes before it are in place.
    struct Gathered {
        static constexpr std::size_t kCapacity = 64 * 1024;
        volatile std::sig_atomic_t length = 0;
        char bytes[kCapacity];
    };

    explicit HostLog(FileDescriptor fd) : fd_(std::move(fd)) {}
    void writeNow(char mark, std::string_view text);
    void append(std::string_view line);

    FileDescriptor fd_;                   // invalid: standard error
    std::unique_ptr<Gathered> gathered_;  // while lines are gathered
    std::vector<std::pair<char, std::string>> held_;
    std::size_t written_ = 0;
};

}  // namespace wexpost::host
