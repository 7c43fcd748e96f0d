/*
 * Runs the tosser's toss, the robot's run and the tosser's scan in that order, ending at the first
 * failure. A tosser command goes through tosserStep() to runTool(), which starts it with both its
 * output streams on one pipe, reads that pipe to its end and then collects the exit status.
 * ToolLines sits between pipe and log: it cuts the bytes into lines, logs them and keeps a bounded
 * tail. That tail returns in the ToolOutcome, and tosserStep() builds the failure's message from
 * it.
 */
#include "host/commands/cycle.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <iostream>

#include "base/file_descriptor.h"
#include "host/common/exit_status.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp() so that the command
// inherits this program's environment.
extern char **environ;

namespace wexpost::host {
namespace {

// Counted before the step's prefix is added, so a logged piece may be longer by that much. It also
// bounds what is held in memory for output without line feeds.
constexpr std::size_t kLongestLogLine = 1000;

// The tosser's output as the log keeps it: control characters (its
// messages may quote what came in from other systems) as '?', a carriage
// return at the end dropped.
std::string printable(std::string_view line) {
    // One carriage return at most is dropped; others become '?', so "10%\r20%\r" is logged as
    // "10%?20%".
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string text;
    text.reserve(line.size());
    for (const char c : line) {
        // Where char is signed, a byte such as 0x84 is -124 and would pass the test for below
        // 0x20; the cast keeps such letters from turning into '?'.
        const auto byte = static_cast<unsigned char>(c);
        text.push_back((byte < 0x20 && c != '\t') || byte == 0x7F ? '?' : c);
    }
    return text;
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The lines of a command's output as they come, a line over
// kLongestLogLine bytes cut into several.
class ToolLines {
public:
    ToolLines(std::string_view step, HostLog &log, bool echo)
        : prefix_(std::string(step) + ": "), log_(log), echo_(echo) {}

    // A read may end in the middle of a line; the rest waits in pending_ for the next call or for
    // finish(). A line of 2500 bytes comes out as pieces of 1000, 1000 and 500. At exactly 1000
    // bytes the piece goes out at once, and the line feed then finds pending_ empty, which line()
    // drops as blank.
    void add(std::string_view bytes) {
        for (const char c : bytes) {
            if (c == '\n') {
                line();
                continue;
            }
            pending_.push_back(c);
            if (pending_.size() >= kLongestLogLine) line();
        }
    }

    // The last line, also without its line feed.
    void finish() {
        if (!pending_.empty()) line();
    }

    // Call it after finish(), or a last line without a line feed is missing from the tail.
    void keep(ToolOutcome &outcome) {
        outcome.lastLines.assign(last_.begin(), last_.end());
        outcome.earlierLines = earlier_;
    }

private:
    // The blank test must come before the prefix is inserted, which would make every line
    // non-blank. pending_ is emptied before that early return, so blanks don't run into the next
    // line.
    void line() {
        std::string text = printable(pending_);
        pending_.clear();
        if (blank(text)) return;
        text.insert(0, prefix_);
        log_.info(text);
        if (echo_) std::cout << text << "\n" << std::flush;
        last_.push_back(std::move(text));
        // After 250 non-blank lines last_ holds the newest 100 and earlier_ is 150. Pieces of a
        // cut line count as lines of their own.
        if (last_.size() > kShownToolLines) {
            last_.pop_front();
            ++earlier_;
        }
    }

    std::string prefix_;
    HostLog &log_;
    bool echo_;
    std::string pending_;
    std::deque<std::string> last_;
    std::size_t earlier_ = 0;
};

// posix_spawn's attributes and file actions, released when it goes away.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawnattr_init(&attributes_);
        ::posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    // A copy would destroy the same attributes and actions a second time.
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // The child's standard output and error go to `output`, standard input
    // comes from /dev/null, it runs in `directory`, with the signals this
    // program handles or ignores (the run ignores SIGXFSZ) back at their
    // defaults and none blocked.
    int prepare(int output, const std::filesystem::path &directory) {
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGCHLD})
            sigaddset(&defaults, signal);
        sigset_t none;
        sigemptyset(&none);
        // These calls return the error number instead of setting errno; the first failure skips
        // the rest and is what the caller gets. Ignored signals and the signal mask outlive an
        // exec, hence both are reset explicitly.
        int error = ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes_, &none);
        // Without these flags the two signal sets above are stored but not applied.
        if (error == 0)
            error = ::posix_spawnattr_setflags(&attributes_,
                                               POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (error == 0)
            error = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        // The child carries out the actions in the order added. The duplicates on 1 and 2 lose the
        // close-on-exec flag of `output`, so they stay open in the command.
        if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions_, output, 1);
        if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions_, output, 2);
        // The change of directory precedes the exec, so a program given as a relative path with a
        // slash is looked up from `directory`.
        if (error == 0)
            error = ::posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
        return error;
    }

    const posix_spawnattr_t *attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t *actions() const { return &actions_; }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

// Why a command that ended with `waitStatus` failed; ok for exit status 0.
Status endOf(const std::string &command, int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        // Only the low 8 bits of an exit value arrive here: a program that exits with 256 counts
        // as successful.
        if (WEXITSTATUS(waitStatus) == 0) return {};
        return Status::failed(command + ": exit status " + std::to_string(WEXITSTATUS(waitStatus)));
    }
    if (WIFSIGNALED(waitStatus))
        return Status::failed(command + ": ended by signal " +
                              std::to_string(WTERMSIG(waitStatus)) + " (" +
                              ::strsignal(WTERMSIG(waitStatus)) + ")");
    return Status::failed(command + ": ended in an unknown way");
}

// A step of the tosser's. When it fails, the reason goes to the log, and the
// failure holds the reason and the command's last lines.
Status tosserStep(std::string_view step, const std::vector<std::string> &words,
                  const HostConfig &config, HostLog &log, bool verbose) {
    const ToolOutcome outcome = runTool(step, words, config.directory, log, verbose);
    if (outcome.status.ok()) return {};
    std::string reason = std::string(step) + ": " + outcome.status.message();
    // Logged before the tail is appended, since runTool() has put those lines into the log
    // already.
    log.error(reason);
    if (outcome.earlierLines > 0)
        reason += "\n(" + std::to_string(outcome.earlierLines) +
                  " earlier lines of its output in the log)";
    for (const std::string &line : outcome.lastLines) reason += "\n" + line;
    return Status::failed(std::move(reason));
}

}  // namespace

std::string commandText(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) {
        // An empty first word leaves two quotes in `text`, so the blank before the second word is
        // still added. The words toss, an empty one and "a b" give: toss "" "a b".
        if (!text.empty()) text += ' ';
        const bool quoted = word.empty() || word.find_first_of(" \t") != std::string::npos;
        if (quoted) text += '"';
        text += word;
        if (quoted) text += '"';
    }
    return text;
}

// `words` must not be empty, as its first element becomes the program; cycleCommand() checks that
// beforehand. Output read before a failure is kept in the outcome whatever the status says.
ToolOutcome runTool(std::string_view step, const std::vector<std::string> &words,
                    const std::filesystem::path &directory, HostLog &log, bool echo) {
    ToolOutcome outcome;
    const std::string command = commandText(words);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        outcome.status = Status::failed("cannot run " + command, lastError());
        return outcome;
    }
    FileDescriptor reading(ends[0]);
    FileDescriptor writing(ends[1]);

    // argv needs writable strings, so the words are copied. Its pointers lead into `arguments`,
    // which must stay unchanged until the spawn is done.
    std::vector<std::string> arguments(words);
    std::vector<char *> argv;
    for (std::string &word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    SpawnSetup setup;
    pid_t child = 0;
    int error = setup.prepare(writing.get(), directory);
    if (error == 0)
        error = ::posix_spawnp(&child, argv[0], setup.actions(), setup.attributes(), argv.data(),
                               environ);
    // With this end still open here, read() would never report the end and the loop below would
    // hang.
    writing = FileDescriptor();  // the child's copies are the only writers left
    if (error != 0) {
        outcome.status = Status::failed("cannot run " + command + " in " + directory.string(),
                                        std::error_code(error, std::generic_category()));
        return outcome;
    }

    ToolLines lines(step, log, echo);
    char buffer[4096];
    // The pipe is drained before waiting: a command blocked on a full pipe would not exit, and
    // waiting first would block both sides. The end comes when every process holding the write end
    // has closed it, also one the command left in the background.
    for (;;) {
        const ssize_t got = ::read(reading.get(), buffer, sizeof buffer);
        if (got > 0) {
            lines.add(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;  // the end, or an error: either way nothing more is read
    }
    lines.finish();
    lines.keep(outcome);

    int waitStatus = 0;
    pid_t waited = 0;
    // A signal may interrupt the wait while the child is still running, so it is repeated;
    // otherwise the exit status would be lost.
    while ((waited = ::waitpid(child, &waitStatus, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0)
        outcome.status = Status::failed("cannot learn how " + command + " ended", lastError());
    else
        outcome.status = endOf(command, waitStatus);
    return outcome;
}

Status cycleCommand(const HostConfig &config, const RunOptions &options) {
    // Both commands are checked before anything starts, so a missing ScanCommand is not discovered
    // after the toss has already changed things.
    if (config.tossCommand.empty() || config.scanCommand.empty())
        return Status::failed(config.file.string() +
                              ": cycle needs a TossCommand and a ScanCommand line (the tosser's "
                              "toss and scan)");
    auto log = HostLog::open(config.logFile);
    if (!log) return log.status();
    if (Status toss = tosserStep("toss", config.tossCommand, config, *log, options.verbose);
        !toss.ok())
        return toss;
    // The run's status is passed on as it is, which keeps its own exit status, such as the one for
    // a busy area.
    if (Status run = runCommand(config, options); !run.ok()) return run;
    return tosserStep("scan", config.scanCommand, config, *log, options.verbose);
}

}  // namespace wexpost::host
