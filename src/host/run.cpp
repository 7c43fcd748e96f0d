/*
 * Carries out one run of the plug-in over the netmail area. runCommand() opens the log, takes the
 * locks, loads the record of handled messages and then the plug-in, which it starts and configures
 * before Run walks through the messages. For each new message Run calls the plug-in, carries out
 * the disposition it set and saves the record before going on. The summary is put together after
 * the plug-in has been terminated, so it also counts log lines lost during that call.
 */
#include "host/run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>

#include "base/fido_address.h"
#include "base/fido_date.h"
#include "host/ending_signals.h"
#include "host/exit_status.h"
#include "host/handled_record.h"
#include "host/handover.h"
#include "host/host_log.h"
#include "host/message_base.h"
#include "host/message_text.h"
#include "host/msg_format.h"
#include "host/netmail_area.h"
#include "host/plugin_loader.h"
#include "host/plugin_log.h"

namespace wexpost::host {
namespace {

// `damaged` and `handed` count parts of `seen`. `replies` counts replies to any message handed
// over, while `answered` counts only requests that got at least one.
struct Summary {
    int seen = 0;
    int handed = 0;
    int requests = 0;
    int answered = 0;
    std::size_t replies = 0;
    int damaged = 0;
};

DateStamp modificationStamp(const std::filesystem::path &file) {
    struct stat status {};
    // A file that cannot be examined gets an empty stamp; the message is still handed over.
    if (::stat(file.c_str(), &status) != 0) return {};
    return localDateStamp(status.st_mtime);
}

void passConfiguration(const Plugin &plugin, const HostConfig &config) {
    for (const std::vector<std::string> &line : config.pluginLines) {
        // The plug-in takes mutable words, null-terminated for safety.
        std::vector<std::string> words = line;
        // The pointers lead into `words`, a copy made for this call, so the plug-in can change the
        // text without touching the configuration. `words` must not grow once they are taken.
        std::vector<char *> pointers;
        for (std::string &word : words) pointers.push_back(word.data());
        pointers.push_back(nullptr);
        ConfigRecord record{};
        record.words = pointers.data();
        plugin.configure(record);
    }
}

// Carries out the disposition that the plug-in wrote: 0x1 deletes the message,
// 0x8 stores the changed attribute word, anything else leaves it.
Status carryOut(const NetmailArea &area, std::uint32_t number, std::uint32_t disposition,
                const MessageHeader &header) {
    // Deleting wins: for a disposition of 0x9 the message is removed and no attribute is written.
    if (disposition & 0x1) return area.remove(number);
    if (disposition & 0x8)
        return area.writeAttribute(number, static_cast<std::uint16_t>(header.attributes & 0xFFFF));
    return {};
}

class Run {
public:
    Run(const HostConfig &config, const Plugin &plugin, HostLog &log)
        : config_(config),
          plugin_(plugin),
          log_(log),
          area_(config.netmailArea),
          base_(area_, log, config.drives) {}

    // Hands every new message over; false when the run had to stop.
    bool handAll(HandledRecord &record) {
        // The list is taken once before the loop, so replies stored during the run are not
        // themselves handed to the plug-in in this run.
        const auto numbers = area_.messageNumbers();
        if (!numbers) return fail(numbers.error());
        for (const std::uint32_t number : *numbers) {
            if (number < 2) continue;  // 1.msg is the tosser's high-water mark
            ++summary_.seen;
            // Stopping here also skips keepOnly() below. `present_` is incomplete at that point,
            // and trimming the record to it would forget handled messages not reached yet.
            if (!handOne(number, record)) return false;
        }
        // Forget what is gone; replies written meanwhile were never recorded.
        record.keepOnly(present_);
        if (Status status = record.save(); !status.ok()) return fail(status.message());
        return true;
    }

    const Summary &summary() const { return summary_; }
    int failures() const { return base_.failures(); }

private:
    bool fail(const std::string &text) {
        log_.error(text);
        std::cerr << "wexpost: " << text << "\n";
        return false;
    }

    void damaged(std::uint32_t number, const std::string &why) {
        ++summary_.damaged;
        log_.error(std::to_string(number) + ".msg skipped: " + why);
    }

    // True means that the run may go on, also when this message was skipped or its disposition
    // failed; false comes only from a record that could not be saved.
    bool handOne(std::uint32_t number, HandledRecord &record) {
        const auto bytes = area_.read(number);
        if (!bytes) {
            damaged(number, bytes.error());
            return true;
        }
        const HandledMessage known{number, messageFingerprint(*bytes)};
        // Noted before the tests below can return, so that a message handled in an earlier run
        // keeps its entry when handAll() trims the record.
        present_.insert(known);
        const auto message = decodeMessage(*bytes);
        if (!message) {
            damaged(number, message.error());
            return true;
        }
        const MessageText text = splitText(message->text);
        const Addressing addressing = messageAddresses(*message, text.control);
        if (!isHandedOver(*message, addressing, config_.addresses)) return true;
        if (record.contains(known)) return true;

        ++summary_.handed;
        // A local copy that the plug-in may change; carryOut() takes the new attribute word from
        // it after the call.
        MessageHeader header =
            pluginHeader(*message, addressing, modificationStamp(area_.messagePath(number)));
        // Must be a named string: the request holds only a pointer to its characters, which have
        // to last through the plug-in's call.
        const std::string control = joinControl(text.control);
        NetMessageRecord request{};
        request.area = base_.area();
        request.header = &header;
        request.controlInfo = control.empty() ? nullptr : control.c_str();
        // Always the text, also when empty: a null body means no text at all to
        // the plug-in, an empty one a request without commands.
        request.body = text.body.c_str();
        plugin_.netMessage(request);
        std::fflush(stdout);

        const std::size_t replies = base_.takeStored().size();
        summary_.replies += replies;
        // A disposition still at the 0 it started with means the message does not count as a
        // request, though replies stored for it were added above.
        if (request.disposition != 0) {
            ++summary_.requests;
            if (replies > 0) ++summary_.answered;
        }
        // A failure here is logged but does not stop the run. The message is recorded all the
        // same, or the next run would answer it a second time.
        if (Status status = carryOut(area_, number, request.disposition, header); !status.ok())
            log_.error(status.message());
        else if (request.disposition & 0x1)
            log_.info("deleted " + std::to_string(number) + ".msg");

        // Recorded only now: a crash before this point answers the message
        // again on the next run rather than never.
        record.add(known);
        // Saved after each message, not just at the end, so a crash later in the run does not
        // cause the earlier ones to be answered again. Without a saved record that protection is
        // gone, hence the stop.
        if (Status status = record.save(); !status.ok()) return fail(status.message());
        return true;
    }

    // References only: the configuration, the plug-in and the log must outlive the Run.
    const HostConfig &config_;
    const Plugin &plugin_;
    HostLog &log_;
    // Must stay declared before `base_`, whose constructor is given it; members are initialised in
    // the order of declaration.
    NetmailArea area_;
    MessageBase base_;
    Summary summary_;
    std::set<HandledMessage> present_;  // the messages in the area
};

// "1 message", "2 messages".
template <typename Count>
std::string counted(Count count, std::string_view one, std::string_view many) {
    std::string text = std::to_string(count);
    text += ' ';
    // Only 1 takes the singular, so a count of 0 reads "0 messages".
    text += count == 1 ? one : many;
    return text;
}

// The first five counts are always given, as in "3 messages seen, 1 handed over, 1 request, 1
// answered, 2 replies written"; the troubles follow only when there were some.
std::string summaryText(const Summary &summary, int failures, int lostLogLines) {
    std::string text = counted(summary.seen, "message", "messages") + " seen, " +
                       std::to_string(summary.handed) + " handed over, " +
                       counted(summary.requests, "request", "requests") + ", " +
                       std::to_string(summary.answered) + " answered, " +
                       counted(summary.replies, "reply", "replies") + " written";
    if (summary.damaged > 0)
        text += ", " + counted(summary.damaged, "damaged message", "damaged messages") + " skipped";
    if (failures > 0) text += ", " + counted(failures, "reply", "replies") + " not written";
    if (lostLogLines > 0)
        text += ", " + counted(lostLogLines, "log line", "log lines") + " of the plug-in lost";
    return text;
}

int failWith(const Status &status) {
    std::cerr << "wexpost: " << status.message() << "\n";
    return exitStatusOf(status);
}

}  // namespace

// The objects below are destroyed in reverse order at every return, so the order of their
// declarations is also the order of release: the log, declared first, goes last.
int runCommand(const HostConfig &config, const RunOptions &options) {
    if (config.addresses.empty())
        return failWith(Status::failed(config.file.string() +
                                       ": no Address line: run needs this system's addresses"));
    auto log = HostLog::open(config.logFile);
    if (!log) return failWith(log.status());
    logEndingSignalTo(log->descriptor());
    // Declared after the log and so destroyed before it: the signal code lets go of the descriptor
    // while the log still exists, whichever return is taken.
    struct SignalLogRelease {
        ~SignalLogRelease() { logEndingSignalTo(-1); }
    } signalLogRelease;

    // Taken before the record is loaded and held to the end, so the record is read, changed and
    // saved under one lock.
    const auto lock = AreaLock::acquire(config.netmailArea, options.waiting);
    if (!lock) return failWith(lock.status());
    // Declared outside the block below so that the busy file stays held until the function
    // returns.
    std::optional<BusyFile> busy;
    if (!config.busyFile.empty()) {
        std::string removedStale;
        auto acquired = BusyFile::acquire(config.busyFile, options.waiting, &removedStale);
        if (!acquired) return failWith(acquired.status());
        busy.emplace(std::move(*acquired));
        if (!removedStale.empty()) log->info(removedStale);
    }
    auto record = HandledRecord::load(config.netmailArea / kHandledRecordName);
    if (!record) return failWith(record.status());

    // The plug-in takes its drive table from the environment.
    if (!config.drives.empty()) ::setenv("WEXPOST_DRIVES", config.drives.text().c_str(), 1);

    // A plug-in named in the options comes before the one in the configuration, and the default
    // path is used when neither is given.
    const std::filesystem::path pluginPath =
        !options.plugin.empty() ? options.plugin
                                : (!config.plugin.empty() ? config.plugin : defaultPluginPath());
    const auto plugin = Plugin::load(pluginPath);
    if (!plugin) {
        log->error(plugin.error());
        return failWith(plugin.status());
    }

    // Must exist before init() passes the log function on and until terminate() has returned,
    // because logLine() drops lines while no log is bound.
    const PluginLogBinding logBinding(*log);
    InitRecord init{};
    init.logFunction = PluginLogBinding::function();
    plugin->init(init);
    passConfiguration(*plugin, config);
    log->info("run on " + config.netmailArea.string() + " with " + pluginPath.string());

    Run run(config, *plugin, *log);
    const bool finished = run.handAll(*record);
    // Called also when handAll() stopped early, so each init() is matched by a terminate().
    plugin->terminate();
    // Empties C's stdout buffer before the summary goes out through std::cout.
    std::fflush(stdout);

    const std::string summary = summaryText(run.summary(), run.failures(), logBinding.lost());
    log->info(summary);
    std::cout << "wexpost: " << summary << "\n";
    // Damaged messages and replies not written show in the summary but do not change the exit
    // status; only a run that had to stop gives kExitFailure here.
    return finished ? kExitOk : kExitFailure;
}

}  // namespace wexpost::host
