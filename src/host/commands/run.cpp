#include "host/commands/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>
#include <optional>

#include "base/ascii.h"
#include "base/counted.h"
#include "base/daily_quota.h"
#include "base/decimal.h"
#include "base/fido_address.h"
#include "base/fido_date.h"
#include "base/files.h"
#include "base/plugin_keywords.h"
#include "base/text_lines.h"
#include "host/area/message_text.h"
#include "host/area/msg_format.h"
#include "host/area/netmail_area.h"
#include "host/bridge/c_boundary.h"
#include "host/bridge/handover.h"
#include "host/bridge/message_base.h"
#include "host/bridge/plugin_console.h"
#include "host/bridge/plugin_loader.h"
#include "host/bridge/plugin_log.h"
#include "host/commands/check.h"
#include "host/commit/commit.h"
#include "host/commit/daily_ledger.h"
#include "host/commit/handled_record.h"
#include "host/commit/reply_serials.h"
#include "host/commit/serial_reserve.h"
#include "host/commit/staging.h"
#include "host/common/ending_signals.h"
#include "host/common/exit_status.h"
#include "host/common/fault_hook.h"
#include "host/common/host_log.h"
#include "host/config/installed_paths.h"
#include "host/outbound/busy_flag.h"

namespace wexpost::host {
namespace {

struct Summary {
    int seen = 0;
    int handed = 0;
    int damaged = 0;
    int tooLarge = 0;
    int left = 0;  // requests whose replies could not all be written, left for a later run
};

void passConfiguration(const Plugin &plugin, const HostConfig &config) {
    for (const std::vector<std::string> &line : config.pluginLines) plugin.configure(line);
}

// Hands the plug-in the serials reserved for its MSGIDs:
// "WexPost msgidbase HEX COUNT".
void passSerials(const Plugin &plugin, const SerialBlock &block) {
    const std::string words[] = {"WexPost", "msgidbase", formatSerial(block.first),
                                 std::to_string(block.count)};
    plugin.configure(words);
}

// Names the daily quota ledger to the plug-in, which reads it when next
// needed: "WexPost quotaledger PATH". Every request committed so far is
// counted in it.
void passLedger(const Plugin &plugin, const DailyLedger &ledger) {
    const std::string words[] = {"WexPost", "quotaledger", ledger.file().string()};
    plugin.configure(words);
}

// The serials one request may use: one per reply, as many as the plug-in's
// "maxreplies" allows (its default kDefaultMaxReplies), and one to spare. Capped: a plug-in
// that runs past its block has what it used reserved before the replies
// become visible (SerialReserve::used()).
std::uint32_t serialsPerRequest(const HostConfig &config) {
    constexpr std::int64_t kCap = 65536;
    std::int64_t replies = kDefaultMaxReplies;
    for (const std::vector<std::string> &line : config.pluginLines)
        if (const PluginKeyword *keyword = line.size() > 2 ? findPluginKeyword(line[1]) : nullptr;
            keyword != nullptr && keyword->setting == PluginSetting::MaxReplies)
            replies = parseDecimal(line[2]);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(replies + 1, 3, kCap));
}

std::string messageName(std::uint32_t number) { return std::to_string(number) + ".msg"; }

// Where attached files are listed for the mailer; this system's first
// address is the outbound's own zone.
Outbound outboundOf(const HostConfig &config) {
    if (config.outbound.empty() || config.addresses.empty()) return {};
    return {config.outbound, config.addresses.front().zone};
}

class Run {
public:
    Run(const HostConfig &config, const Plugin &plugin, HostLog &log, NetmailArea &area,
        StagingArea &staging, HandledRecord &record, Committer &committer, SerialReserve &serials,
        const DailyLedger &ledger)
        : config_(config),
          plugin_(plugin),
          log_(log),
          area_(area),
          staging_(staging),
          record_(record),
          committer_(committer),
          serials_(serials),
          ledger_(ledger),
          serialsPerRequest_(serialsPerRequest(config)),
          base_(staging, log, config.drives, outboundOf(config)) {}

    // Hands every new message over, committing in batches; the failure that
    // made the run stop, if one did.
    Status handAll(const std::vector<std::uint32_t> &numbers) {
        bool going = true;
        for (const std::uint32_t number : numbers) {
            if (number < 2) continue;  // 1.msg is the tosser's high-water mark
            ++summary_.seen;
            going = handGuarded(number);
            if (!going) break;
            if (committer_.full()) {
                if (Status status = committer_.commit(); !status.ok()) {
                    stop(status.message());
                    break;
                }
                // What the plug-in charged is in the ledger now, or was not committed.
                passLedger(plugin_, ledger_);
                batchDone();
            }
        }
        // What is staged and marked is committed also when the run stops.
        if (Status status = committer_.commit(); !status.ok()) stop(status.message());
        batchDone();
        return stopped_;
    }

    const Summary &summary() const { return summary_; }
    int failures() const { return base_.failures(); }

private:
    // The log lines and console output of a batch go out together once it is
    // committed, not one write a line.
    void batchDone() {
        log_.flush();
        std::fflush(stdout);
    }

    // A request that failed is left for a later run; the run goes on with
    // the others, and says so on standard error at once.
    void leave(const std::string &text) {
        ranWithoutThrowing([&] { log_.error(text); });
        std::fflush(stdout);  // what the plug-in printed before it
        std::cerr << "wexpost: " << text << "\n";
    }

    // The run stops: the failure is logged now and reported at the end.
    bool stop(const std::string &text) {
        ranWithoutThrowing([&] { log_.error(text); });
        if (stopped_.ok()) stopped_ = Status::failed(text);
        return false;
    }

    void damaged(std::uint32_t number, const std::string &why) {
        ++summary_.damaged;
        log_.error(messageName(number) + " skipped: " + why);
    }

    // One message; out of memory only this message is given up.
    bool handGuarded(std::uint32_t number) {
        try {
            return handOne(number);
        } catch (const std::bad_alloc &) {
            // Thrown before the plug-in was called or after the request was
            // ended: no reply of this message is staged.
            ++summary_.left;
            std::fputs("wexpost: out of memory while handling a message: left for a later run\n",
                       stderr);
            ranWithoutThrowing(
                [&] { log_.error(messageName(number) + " left for a later run: out of memory"); });
            return true;
        }
    }

    // The bytes of a message that may be for this system; nullopt (and
    // logged where it is damaged or too large) for any other.
    std::optional<std::string> readIfForUs(std::uint32_t number) {
        MessageFile file;
        if (const std::error_code error = area_.open(number, O_RDONLY, file)) {
            // Gone since the listing (the tosser, a sysop): nothing to do.
            if (error != std::errc::no_such_file_or_directory) damaged(number, error.message());
            return std::nullopt;
        }
        // Whole, in one read; a message too large to answer only as far as
        // its header (also one that grew too large while it was read).
        std::string bytes;
        std::error_code error = readMessage(file, bytes, config_.maxMessageSize);
        const bool tooLong = error == std::errc::file_too_large;
        if (tooLong) {
            bytes.assign(msg::kHeaderSize, '\0');
            const ssize_t got = ::pread(file.fd.get(), bytes.data(), bytes.size(), 0);
            error = got < 0 ? lastError() : std::error_code();
            bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        }
        if (error) {
            damaged(number, error.message());
            return std::nullopt;
        }
        const auto header = decodeHeader(bytes);
        if (!header) {
            damaged(number, header.error());
            return std::nullopt;
        }
        if (!mayBeHandedOver(*header, config_.addresses)) return std::nullopt;
        if (tooLong) {
            tooLarge(number, bytes, file.size());
            return std::nullopt;
        }
        arrived_ = localDateStamp(file.info.st_mtime);
        return bytes;
    }

    bool handOne(std::uint32_t number) {
        std::optional<std::string> bytes = readIfForUs(number);
        if (!bytes) return true;
        const HandledMessage known{number, messageFingerprint(*bytes)};
        const auto message = decodeMessage(*bytes);
        if (!message) {
            damaged(number, message.error());
            return true;
        }
        bytes.reset();
        const MessageText text = splitText(message->text);
        const Addressing addressing = messageAddresses(*message, text.control);
        if (!isHandedOver(*message, addressing, config_.addresses)) return true;
        if (record_.contains(known)) return true;

        if (!serialsReserved(number)) return false;
        return answer(number, known, *message, addressing, text);
    }

    // Makes sure that the serials of a request's replies are reserved before
    // any is used; false when the run must stop.
    bool serialsReserved(std::uint32_t number) {
        const auto block = serials_.reserve(serialsPerRequest_);
        if (!block) {
            ++summary_.left;
            return stop(messageName(number) + " left for a later run: " + block.status().message());
        }
        if (*block) {
            // Said once, when the serials are first needed: a run with
            // nothing to answer leaves the file alone and the log quiet.
            if (serials_.restartNote() && !serialsNoted_) log_.note(*serials_.restartNote());
            serialsNoted_ = true;
            passSerials(plugin_, **block);
        }
        return true;
    }

    // Hands a request to the plug-in and keeps what it answered for the
    // batch's commit; false when the run must stop.
    bool answer(std::uint32_t number, const HandledMessage &known, const StoredMessage &message,
                const Addressing &addressing, const MessageText &text) {
        ++summary_.handed;
        MessageHeader header = pluginHeader(message, addressing, arrived_);
        const std::string control = joinControl(text.control);
        NetMessageRecord request{};
        request.area = base_.area();
        request.header = &header;
        request.controlInfo = control.empty() ? nullptr : control.c_str();
        // Always the text, also when empty: a null body means no text at all to
        // the plug-in, an empty one a request without commands.
        request.body = text.body.c_str();
        base_.beginRequest(known);
        plugin_.netMessage(request);
        const MessageBase::Outcome outcome = base_.endRequest();
        if (outcome.failed) {
            // None of its replies becomes visible; the message stays as it
            // is, unrecorded, and is handed over again by a later run.
            ++summary_.left;
            const std::string why =
                messageName(number) + " left for a later run: " + outcome.reason;
            // A failure that every request would meet (a full disk) ends the run.
            if (outcome.hitsEveryRequest) return stop(why);
            leave(why);
            return true;
        }
        if (outcome.lastSerial) {
            if (Status status = serials_.used(*outcome.lastSerial); !status.ok()) {
                // A serial not reserved must not reach the area.
                staging_.discardReplies(staging_.batch(), known, outcome.replies);
                ++summary_.left;
                return stop(messageName(number) + " left for a later run: " + status.message());
            }
        }
        const auto attribute = static_cast<std::uint16_t>(header.attributes & 0xFFFF);
        committer_.add({known, request.disposition, attribute, outcome.replies, outcome.flows,
                        outcome.charges, 0},
                       outcome.bytes);
        return true;
    }

    // A message for this system too large to read: logged once, and recorded
    // by its header so that later runs pass it by silently.
    void tooLarge(std::uint32_t number, std::string_view header, std::uint64_t size) {
        const HandledMessage known{number, headerFingerprint(header, size)};
        if (record_.contains(known)) return;
        ++summary_.tooLarge;
        log_.error(messageName(number) + " skipped: " + std::to_string(size) +
                   " bytes, more than MaxMessageSize (" + std::to_string(config_.maxMessageSize) +
                   ")");
        committer_.record(known);
    }

    const HostConfig &config_;
    const Plugin &plugin_;
    HostLog &log_;
    NetmailArea &area_;
    StagingArea &staging_;
    HandledRecord &record_;
    Committer &committer_;
    SerialReserve &serials_;
    const DailyLedger &ledger_;
    std::uint32_t serialsPerRequest_;
    bool serialsNoted_ = false;
    MessageBase base_;
    Summary summary_;
    Status stopped_;       // why the run stopped, if it did
    DateStamp arrived_{};  // of the message read last: its file's modification time
};

std::string summaryText(const Summary &summary, const CommitCounts &commits,
                        const FlowDelivery &flows, int failures, int lostLogLines,
                        const UnansweredRequests &unanswered) {
    std::string text = counted(summary.seen, "message", "messages") + " seen, " +
                       std::to_string(summary.handed) + " handed over, " +
                       counted(commits.requests, "request", "requests") + ", " +
                       std::to_string(commits.answered) + " answered, " +
                       counted(commits.replies, "reply", "replies") + " written";
    if (summary.damaged > 0)
        text += ", " + counted(summary.damaged, "damaged message", "damaged messages") + " skipped";
    if (summary.tooLarge > 0)
        text += ", " + counted(summary.tooLarge, "message", "messages") + " too large skipped";
    if (unanswered.total() > 0) {
        text += ", " + counted(unanswered.total(), "request", "requests") + " not answered (";
        const char *separator = "";
        for (const auto &[reason, count] : unanswered.byReason()) {
            text += separator + (reason.empty() ? std::string("no reason") : reason) + ": " +
                    std::to_string(count);
            separator = "; ";
        }
        text += ")";
    }
    if (failures > 0) text += ", " + counted(failures, "reply", "replies") + " not written";
    if (summary.left > 0)
        text += ", " + counted(summary.left, "request", "requests") + " left for a later run";
    if (flows.added() > 0)
        text += ", " + counted(flows.added(), "file", "files") + " listed for the mailer";
    if (flows.waiting() > 0)
        text +=
            ", " + counted(flows.waiting(), "flow file", "flow files") + " waiting for the mailer";
    if (commits.recovered > 0)
        text += ", " + counted(commits.recovered, "request", "requests") +
                " of an interrupted run completed";
    if (lostLogLines > 0)
        text += ", " + counted(lostLogLines, "log line", "log lines") + " of the plug-in lost";
    return text;
}

// A failure that the log records as well: a run from cron leaves a trace
// beside the mail that cron sends. A busy area is no error, only a run not
// done.
Status logged(HostLog &log, Status status) {
    if (status.busy())
        log.info("run not started: " + status.message());
    else
        log.error(status.message());
    return status;
}

// The plug-in's console output; `held` for its banner, which only a run that
// does something logs.
void logConsole(HostLog &log, PluginConsole &console, bool held = false) {
    for (const std::string &line : console.take()) {
        if (held)
            log.hold(' ', "console: " + line);
        else
            log.info("console: " + line);
    }
}

// A run that found no new mail and had nothing else to do or report: it
// writes no log line, so that a run every few minutes does not bury the
// lines that matter.
bool idle(const Summary &summary, const CommitCounts &commits, const FlowDelivery &flows,
          int failures, int lostLogLines, std::size_t linesWritten) {
    return linesWritten == 0 && summary.handed == 0 && summary.damaged == 0 &&
           summary.tooLarge == 0 && summary.left == 0 && commits.requests == 0 &&
           commits.replies == 0 && commits.recovered == 0 && commits.discarded == 0 &&
           flows.added() == 0 && flows.waiting() == 0 && failures == 0 && lostLogLines == 0;
}

// Prints what the hooks of the fault-injection tests report (nothing outside
// those tests) and passes the run's outcome on.
Status afterFaultHookReport(Status status) {
    const std::string report = faultHookReport();
    for (const TextLine &line : TextLines(report))
        if (line.ended) std::cerr << "wexpost: " << line.text << '\n';
    return status;
}

// The problems that keep a run from serving at all (check.h): each in the
// log; the failure names the first and how to see all.
Status refusalToServe(const HostConfig &config, HostLog &log) {
    const std::vector<Problem> problems = servingProblems(config);
    if (problems.empty()) return {};
    for (const Problem &problem : problems) log.error(formatProblem(problem));
    return Status::failed(formatProblem(problems.front()) +
                          (problems.size() > 1 ? " (and more: wexpost check)" : ""));
}

// The area held for this run: against other runs, and against the tosser
// through its busy file when the configuration names one.
struct AreaHold {
    AreaLock lock;
    std::optional<BusyFile> busy;
};

Result<AreaHold> holdArea(const HostConfig &config, Waiting waiting, HostLog &log) {
    auto lock = AreaLock::acquire(config.netmailArea, waiting);
    if (!lock) return logged(log, lock.status());
    AreaHold hold{std::move(*lock), std::nullopt};
    if (!config.busyFile.empty()) {
        std::string removedStale;
        auto acquired = BusyFile::acquire(config.busyFile, waiting, &removedStale);
        if (!acquired) return logged(log, acquired.status());
        hold.busy.emplace(std::move(*acquired));
        if (!removedStale.empty()) log.info(removedStale);
    }
    return hold;
}

// What the plug-in reads from the environment, always from the
// configuration: an inherited value would make a run from a shell and one
// from cron differ. Its drive table, and whether this program lists
// attached files for the mailer (the plug-in then attaches files whose
// paths no subject could hold).
void exportPluginEnvironment(const HostConfig &config) {
    ::setenv("WEXPOST_DRIVES", config.drives.text().c_str(), 1);
    if (config.outbound.empty())
        ::unsetenv("WEXPOST_OUTBOUND");
    else
        ::setenv("WEXPOST_OUTBOUND", config.outbound.c_str(), 1);
}

// The run's summary: in the log (not for an idle run, which leaves the log
// as it was), on standard output with -v, else on standard error when
// something went wrong.
void reportRun(const Run &run, const Committer &committer, const PluginLogBinding &logBinding,
               const Status &outcome, const RunOptions &options, HostLog &log) {
    const std::string summary =
        summaryText(run.summary(), committer.counts(), committer.flows(), run.failures(),
                    logBinding.lost(), logBinding.unanswered());
    const Summary &done = run.summary();
    if (outcome.ok() && idle(done, committer.counts(), committer.flows(), run.failures(),
                             logBinding.lost(), log.written()))
        log.dropHeld();
    else
        log.info(summary);
    const bool failed = !outcome.ok() || run.failures() > 0 || done.damaged > 0 || done.left > 0 ||
                        done.tooLarge > 0 || logBinding.lost() > 0;
    if (options.verbose)
        std::cout << "wexpost: " << summary << "\n";
    else if (failed)
        std::cerr << "wexpost: " << summary << "\n";
}

}  // namespace

Status runCommand(const HostConfig &config, const RunOptions &options) {
    // A file size limit (ulimit -f) is an error to report, not a signal to die of.
    std::signal(SIGXFSZ, SIG_IGN);
    armFaultHooks();
    if (config.addresses.empty())
        return Status::failed(config.file.string() +
                              ": no Address line: run needs this system's addresses");
    auto log = HostLog::open(config.logFile);
    if (!log) return log.status();
    logEndingSignalTo(log->descriptor());
    log->gatherLines();
    struct SignalLogRelease {
        ~SignalLogRelease() { logEndingSignalTo(-1); }
    } signalLogRelease;
    if (Status refused = refusalToServe(config, *log); !refused.ok()) return refused;
    const auto hold = holdArea(config, options.waiting, *log);
    if (!hold) return hold.status();

    // The area as this run finds it: listed once, temporary files of earlier
    // runs removed, what they left staged completed or discarded.
    NetmailArea area(config.netmailArea);
    StagingArea staging(config.netmailArea);
    auto record = HandledRecord::load(config.netmailArea / kHandledRecordName);
    if (!record) return logged(*log, record.status());
    for (const std::string &problem : record->problems()) log->error(problem);
    std::vector<std::string> strays;
    const auto numbers = area.messageNumbers(&strays);
    if (!numbers) return logged(*log, numbers.status());
    for (const std::string &stray : strays) ::unlink((config.netmailArea / stray).c_str());
    area.startNumberingAt(area.nextNumberAfter(*numbers));
    if (Status status = staging.prepare(); !status.ok()) return logged(*log, status);
    // The busy flags that killed runs of ours left, whether or not this run
    // writes to their nodes: until they go, the mailer takes the nodes as busy.
    if (!config.outbound.empty())
        for (const std::string &removed : removeStaleBusyFlags(config.outbound)) log->info(removed);

    // The daily quota as committed so far; recovery adds what it completes.
    DailyLedger ledger =
        DailyLedger::load(staging.workDirectory() / kQuotaLedgerName, staging.workDirectory(),
                          config.flush, quotaDay(std::time(nullptr)));
    if (!ledger.note().empty()) log->error(ledger.note());
    CommitOptions commitOptions;
    commitOptions.ledger = &ledger;
    commitOptions.flush = config.flush;
    commitOptions.maxMessageSize = static_cast<std::size_t>(config.maxMessageSize);
    commitOptions.outbound = outboundOf(config);
    // Without the tosser's busy file a tosser may write into the area while
    // replies move in; crashmail finds a number free, then creates it.
    if (config.busyFile.empty()) commitOptions.settle = std::chrono::milliseconds(50);
    // Only such a tosser makes a reply's bytes worth keeping, to write it again.
    staging.keepReplyBytes(config.busyFile.empty());
    Committer committer(area, staging, *record, *log, commitOptions);
    if (Status status = committer.recover(); !status.ok())
        return afterFaultHookReport(logged(*log, status));
    {
        const DeferEndingSignals deferred;  // a node's busy flag is never left behind
        committer.retryFlowLines();
    }
    if (const auto compacted = record->compact(*numbers, staging.workDirectory(), config.flush);
        !compacted)
        log->error(compacted.error());
    // After the recovery: replies it moved into the area count when the
    // serials restart from the area's replies.
    const auto restart = [&](std::uint32_t clock) {
        const auto now = area.messageNumbers();
        return now ? serialAfterReplies(area, *now, config.addresses, clock) : clock;
    };
    SerialReserve serials = SerialReserve::load(config.netmailArea / kSerialStateName,
                                                static_cast<std::uint32_t>(std::time(nullptr)),
                                                staging.workDirectory(), config.flush, restart);

    exportPluginEnvironment(config);
    const std::filesystem::path pluginPath = pluginToLoad(config, options.plugin);
    const auto plugin = Plugin::load(pluginPath);
    if (!plugin) return logged(*log, plugin.status());

    PluginConsole console(options.verbose ? PluginConsole::Output::Shown
                                          : PluginConsole::Output::Captured);
    const PluginLogBinding logBinding(*log);
    InitRecord init{};
    init.logFunction = PluginLogBinding::function();
    plugin->init(init);
    passConfiguration(*plugin, config);
    passLedger(*plugin, ledger);
    log->hold(' ', "run on " + config.netmailArea.string() + " with " + pluginPath.string());
    logConsole(*log, console, true);

    Run run(config, *plugin, *log, area, staging, *record, committer, serials, ledger);
    Status outcome = run.handAll(*numbers);
    plugin->terminate();
    std::fflush(stdout);
    logConsole(*log, console);

    reportRun(run, committer, logBinding, outcome, options, *log);
    return afterFaultHookReport(std::move(outcome));
}

}  // namespace wexpost::host
