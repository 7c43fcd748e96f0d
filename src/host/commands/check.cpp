/*
 * Reads a configuration, tests what it names against the system it runs on, and gathers the
 * findings as a list of problems with file, line and severity. checkConfiguration() runs the
 * checks in a fixed order: the host's own paths, the comparison with binkd, the plug-in's verdict
 * on its lines, then the files those lines name. A Checker carries the list through all of them,
 * and one step amends an entry that an earlier step made. servingProblems() is a much smaller test
 * that does not load the plug-in. checkCommand() prints the full list and turns its errors into
 * the exit status.
 */
#include "host/commands/check.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "base/ascii.h"
#include "base/byte_coding.h"
#include "base/decimal.h"
#include "base/drive_map.h"
#include "base/fido_address.h"
#include "base/file_base_format.h"
#include "base/file_descriptor.h"
#include "base/files.h"
#include "base/files_bbs.h"
#include "base/permission_grammar.h"
#include "base/system_path.h"
#include "base/text_lines.h"
#include "host/area/work_directory.h"
#include "host/bridge/plugin_console.h"
#include "host/bridge/plugin_loader.h"
#include "host/commit/staging.h"
#include "host/common/exit_status.h"
#include "host/config/binkd_config.h"
#include "host/config/installed_paths.h"
#include "host/config/plugin_keywords.h"

namespace wexpost::host {
namespace fs = std::filesystem;
namespace {

std::string inQuotes(std::string_view word) {
    std::string text = "\"";
    text += word;
    text += '"';
    return text;
}

// The line of the i-th setting of a kind; 0 where a configuration made
// without a file (in a program) gives none.
int lineOf(const std::vector<int> &lines, std::size_t i) { return i < lines.size() ? lines[i] : 0; }

// --- What the plug-in itself says of its lines

// The plug-in's log lines while it is asked, for its "!Unknown keyword" line.
std::vector<std::string> *pluginLog = nullptr;

// The callback receives no context, so the lines find their way through the file-wide `pluginLog`,
// which askPlugin() sets around its calls. Being noexcept, it must catch what emplace_back() may
// throw; otherwise the program would terminate in the middle of a plug-in call.
extern "C" void collectLogLine(const char *line) noexcept {
    if (pluginLog == nullptr || line == nullptr) return;
    try {
        pluginLog->emplace_back(line);
    } catch (...) {
        // A line lost here only loses a detail of a message.
    }
}

// For each of the configuration's plug-in lines, whether the plug-in took
// its keyword; nullopt, with `error` set, when the plug-in cannot be loaded.
std::optional<std::vector<bool>> askPlugin(const fs::path &file, const HostConfig &config,
                                           std::string &error) {
    const auto plugin = Plugin::load(file);
    if (!plugin) {
        error = plugin.error();
        return std::nullopt;
    }
    std::vector<std::string> log;
    pluginLog = &log;
    // Declared after `plugin`, so it is destroyed first: standard output is given back before the
    // module is unloaded. Nothing calls take() here, so what the plug-in prints is dropped.
    const PluginConsole console(PluginConsole::Output::Captured);  // the banner is not ours
    InitRecord init{};
    init.logFunction = &collectLogLine;
    plugin->init(init);
    std::vector<bool> taken;
    // One answer per line and in the same order, since pluginLines() reads the answer for line i
    // at index i. A return of 0 means that the keyword was taken.
    for (const std::vector<std::string> &line : config.pluginLines)
        taken.push_back(plugin->configure(line) == 0);
    plugin->terminate();
    // `log` ends with this function, so the pointer must be cleared before it returns, but after
    // terminate(), during which the plug-in may still log.
    pluginLog = nullptr;
    return taken;
}

// --- Patterns

// Whether a "fido=" pattern can match any address as the robot compares
// them: the whole of "z:n/f.p", or of it cut before the point, node or net.
// The pattern is run over the grammar of those texts as an automaton; a "*"
// may cross any part of it.
bool canMatchAddress(std::string_view pattern) {
    // States: 0 start, 1 zone, 2 behind ":", 3 net, 4 behind "/", 5 node,
    // 6 behind ".", 7 point. Texts may end in 1, 3, 5 and 7.
    constexpr unsigned kEnds = 1u << 1 | 1u << 3 | 1u << 5 | 1u << 7;
    // The state reached from `state` by the character `c`, or -1 where the grammar has no such
    // step. A digit either begins a number (2 to 3) or continues it (3 to 3), so the length and
    // range of numbers are not looked at.
    const auto step = [](int state, char c) {
        if (c >= '0' && c <= '9') {
            constexpr int afterDigit[] = {1, 1, 3, 3, 5, 5, 7, 7};
            return afterDigit[state];
        }
        if (c == ':' && state == 1) return 2;
        if (c == '/' && state == 3) return 4;
        if (c == '.' && state == 5) return 6;
        return -1;
    };
    // Advances a whole set of states, held as bits 0 to 7, by joining what `next` gives for each
    // member.
    const auto follow = [&](unsigned states, auto next) {
        unsigned result = 0;
        for (int state = 0; state < 8; ++state)
            if (states & (1u << state)) result |= next(state);
        return result;
    };
    unsigned states = 1;  // the start
    for (const char c : pattern) {
        if (c == '*') {
            // Every state reachable by any run of characters.
            for (unsigned before = 0; before != states;) {
                before = states;
                // The old states are kept because "*" also matches nothing. States are added but
                // never dropped, and there are eight, so the loop comes to rest after a few
                // rounds.
                states |= follow(states, [&](int state) {
                    unsigned next = 0;
                    // One "0" stands for all ten digits, since step() treats them alike.
                    for (const char any : std::string_view("0:/.")) {
                        const int target = step(state, any);
                        if (target >= 0) next |= 1u << target;
                    }
                    return next;
                });
            }
        } else {
            states = follow(states, [&](int state) {
                const int target = step(state, c);
                return target >= 0 ? 1u << target : 0u;
            });
        }
        // An empty set cannot recover, whatever follows. "2/240" ends here at its second
        // character, because "/" has no step from the zone.
        if (states == 0) return false;
    }
    return (states & kEnds) != 0;
}

// --- A permission file's rules

// A line of the permission file that names a requester: what the robot
// takes from it, as written (its case kept).
struct PermissionRule {
    int number = 0;
    std::array<std::optional<std::string>, std::size(kPermissionKeys)> values;

    // An unset value means that the key is not on the line, while an empty string means that it
    // stands there with nothing behind the "=". The checks below tell the two apart, so neither
    // may be turned into the other.
    const std::optional<std::string> &value(PermissionKey key) const {
        return values[static_cast<std::size_t>(key)];
    }
};

// What the rules of one file tell about each other, gathered while they are
// checked in order.
struct PermissionRuleContext {
    bool someSetDrive = false;     // a rule sets a drive prefix, which carries over
    std::optional<int> everyFido;  // the first rule that admits every requester of a kind
    std::optional<int> everyRfc;
};

std::string knownPermissionKeys() {
    std::string known;
    for (const PermissionKey key : kPermissionKeys) {
        if (!known.empty()) known += ' ';
        known += permissionKeyName(key);
        known += '=';
    }
    return known;
}

// The path as the robot compares it with requested paths: its canonical
// form, "\" separating, without a separator at its end.
std::string comparedForm(std::string_view entry) {
    std::string text(entry);
    // "c:/pub/" becomes "c:\pub". The root "c:\" keeps its separator, since without it only the
    // drive would be left, and a lone "\" is kept by the size test. Case is left alone here;
    // beginsWith() deals with it.
    std::replace(text.begin(), text.end(), '/', '\\');
    while (text.size() > 1 && text.back() == '\\' && !text.ends_with(":\\")) text.pop_back();
    return text;
}

// --- The files the configuration names

enum class Kind { File, Directory };

// Gathers problems in the order in which they are found. It keeps a reference to the
// configuration, which must outlive it. host() has to run before mailer(), which may add to a
// warning that host() gave; the other checks take what they need as arguments or from the
// configuration.
class Checker {
public:
    explicit Checker(const HostConfig &config) : config_(config) {}

    // Moves the list out, so it is meant to be called once, after the last check.
    std::vector<Problem> take() { return std::move(problems_); }

    void error(const fs::path &file, int line, std::string text) {
        problems_.push_back({Severity::Error, file, line, std::move(text)});
    }
    void warning(const fs::path &file, int line, std::string text) {
        problems_.push_back({Severity::Warning, file, line, std::move(text)});
    }
    void inConfig(Severity severity, int line, std::string text) {
        problems_.push_back({severity, config_.file, line, std::move(text)});
    }

    // The file-system path of one of the robot's paths; nullopt, with the
    // problem reported, when its drive has no Drive line.
    std::optional<fs::path> mapped(std::string_view systemPath, std::string_view what, int line) {
        // For "F:\files" without a mapping the message ends in "drive f: has no Drive line". An
        // empty path has no letter to show, so "?" stands in for it.
        std::optional<fs::path> path = mapPath(systemPath, config_.drives);
        if (!path) {
            std::string text = std::string(what) + " " + std::string(systemPath) + ": drive ";
            text += lowerAscii(systemPath.empty() ? '?' : systemPath.front());
            text += ": has no Drive line";
            inConfig(Severity::Error, line, text);
        }
        return path;
    }

    // Whether `path` is a readable file or directory; reports what it is not.
    // `name` is how the message names it ("the help file c:\x.hlp").
    bool usable(const fs::path &path, Kind kind, const std::string &name, const fs::path &file,
                int line) {
        std::error_code failure;
        // The status follows links, so a link counts as what it points to. With the error code
        // given, a failure does not throw; it leaves a status that counts as not existing and is
        // reported that way.
        const fs::file_status status = fs::status(path, failure);
        // The path is added in brackets only where the name lacks it. "the log's directory
        // /var/log" stays as it is, while a name that holds the robot's path gains the mapped one,
        // so the reader sees both.
        const std::string where = name.find(path.string()) != std::string::npos
                                      ? name
                                      : name + " (" + path.string() + ")";
        if (!fs::exists(status)) {
            error(file, line, where + " does not exist");
            return false;
        }
        if (kind == Kind::File && !fs::is_regular_file(status)) {
            error(file, line, where + " is not a regular file");
            return false;
        }
        if (kind == Kind::Directory && !fs::is_directory(status)) {
            error(file, line, where + " is not a directory");
            return false;
        }
        // Listing a directory takes the read right, reaching the files in it the search right as
        // well.
        const int access = kind == Kind::File ? R_OK : R_OK | X_OK;
        // access() judges by the real user of this process, so the answer holds for the user who
        // runs the check, who may not be the one that cron uses.
        if (::access(path.c_str(), access) != 0) {
            error(file, line, where + " cannot be read: " + lastError().message());
            return false;
        }
        return true;
    }

    void writableDirectory(const fs::path &directory, const std::string &name, int line) {
        // The write test runs only after usable() has passed, so a directory that is missing or
        // unreadable is reported once and not a second time as unwritable.
        if (usable(directory, Kind::Directory, name, config_.file, line) &&
            ::access(directory.c_str(), W_OK | X_OK) != 0)
            inConfig(Severity::Error, line, name + " cannot be written: " + lastError().message());
    }

    void host();
    void mailer(const std::vector<fs::path> &binkdDefaults);
    void pluginLines(const std::optional<std::vector<bool>> &taken);
    void permissionFile(const fs::path &file, int configLine);
    void descriptions(std::size_t area, const fs::path &directory,
                      const std::vector<std::string> &indexed);
    void fileBase(const std::optional<fs::path> &index, int indexLine,
                  const std::optional<fs::path> &areas, int areasLine);

private:
    void pluginValue(const PluginKeyword &keyword, const std::string &value, int line);
    std::optional<PermissionRule> permissionLine(const fs::path &file, int number,
                                                 std::string_view text);
    void permissionEntriesAsWritten(const fs::path &file, int number, std::string_view text);
    void permissionRule(const fs::path &file, const PermissionRule &rule,
                        PermissionRuleContext &context);
    void requesterPatterns(const fs::path &file, const PermissionRule &rule,
                           PermissionRuleContext &context);
    void drivePrefix(const fs::path &file, const PermissionRule &rule,
                     const PermissionRuleContext &context);
    void listEntry(const fs::path &file, int n, PermissionKey list, std::string_view entry,
                   const std::optional<std::string> &drive);
    void limitAndLevel(const fs::path &file, const PermissionRule &rule);
    void dailyQuota(const fs::path &file, const PermissionRule &rule);
    void cancelledReads(const PermissionRule &rule, const fs::path &file);

    const HostConfig &config_;
    std::vector<Problem> problems_;
};

void Checker::host() {
    if (!config_.netmailArea.empty()) {
        writableDirectory(config_.netmailArea, "the netmail area " + config_.netmailArea.string(),
                          config_.lines.netmailArea);
        // Asked even when the area itself was just found unusable, so one mistake in the path can
        // bring more than one problem.
        for (std::string &problem : workDirectoryProblems(config_.netmailArea / kWorkDirectoryName))
            inConfig(Severity::Error, config_.lines.netmailArea, std::move(problem));
    }
    // An Address line that could not be read has its own error.
    if (config_.addresses.empty() && config_.lines.address == 0)
        inConfig(Severity::Error, 0, "no Address line: run needs this system's addresses");
    if (config_.logFile.empty()) {
        inConfig(Severity::Warning, 0,
                 "no LogFile line: the log goes to standard error, which cron mails on every run");
    } else {
        // An existing log must be writable itself; for one that is not there yet, the directory
        // must allow it to be created.
        std::error_code failure;
        if (fs::exists(config_.logFile, failure)) {
            if (::access(config_.logFile.c_str(), W_OK) != 0)
                inConfig(Severity::Error, config_.lines.logFile,
                         "the log " + config_.logFile.string() + " cannot be written");
        } else {
            writableDirectory(config_.logFile.parent_path(),
                              "the log's directory " + config_.logFile.parent_path().string(),
                              config_.lines.logFile);
        }
    }
    if (config_.busyFile.empty())
        inConfig(Severity::Warning, 0,
                 "no BusyFile line: a tosser may write into the area while a run moves its replies "
                 "in, and write over one; set BusyFile to the tosser's busy file (crashmail's is "
                 "its configuration file's name plus .busy, such as crashmail.prefs.busy)");
    else
        writableDirectory(config_.busyFile.parent_path(),
                          "the busy file's directory " + config_.busyFile.parent_path().string(),
                          config_.lines.busyFile);
    if (config_.outbound.empty()) {
        // mailer() finds this warning again by its opening words "no Outbound line" and appends
        // binkd's outbound to it. A new wording here needs the same change there.
        inConfig(Severity::Warning, 0,
                 "no Outbound line: the tosser sends attached files, so of two requesters of one "
                 "file in one mail cycle only the first receives it, and a file whose path is "
                 "longer than 71 characters or holds a blank or a comma cannot be attached");
    } else {
        writableDirectory(config_.outbound, "the outbound " + config_.outbound.string(),
                          config_.lines.outbound);
        if (config_.outbound.string().find_first_of("\t\r\n") != std::string::npos)
            inConfig(Severity::Error, config_.lines.outbound,
                     "the outbound's path cannot hold a tab or a line end");
    }
    // The configuration holds the drives and their line numbers in two parallel lists, joined by
    // the index; lineOf() gives 0 where the second is shorter.
    for (std::size_t i = 0; i < config_.drives.drives().size(); ++i) {
        const DriveTable::Drive &drive = config_.drives.drives()[i];
        usable(
            drive.directory, Kind::Directory,
            std::string("the directory of drive ") + drive.letter + ": " + drive.directory.string(),
            config_.file, lineOf(config_.lines.drives, i));
    }
}

// Whether two paths name one directory: the same file when both exist,
// else the same text once normalised.
bool sameDirectory(const fs::path &a, const fs::path &b) {
    std::error_code failure;
    // This compares the files themselves, so two paths that reach one directory through a link are
    // equal. It fails when a path does not exist, and the comparison of texts then decides.
    if (fs::equivalent(a, b, failure)) return true;
    const auto plain = [](const fs::path &path) {
        // Normalising is done on the text alone: "/var/x/../out/" becomes "/var/out/", and the
        // loop below takes off the slash that normalising keeps. The root "/" survives through the
        // size test.
        std::string text = path.lexically_normal().string();
        while (text.size() > 1 && text.ends_with('/')) text.pop_back();
        return text;
    };
    return plain(a) == plain(b);
}

std::string placeOf(const BinkdDirectory &entry) {
    std::string text = entry.file.string();
    text += ':';
    text += std::to_string(entry.line);
    return text + ": " + entry.keyword + " " + entry.directory.string();
}

// The outbound compared with the mailer's: binkd sends only what its own
// outbound lists, and takes what lies in its inbound for mail that arrived.
void Checker::mailer(const std::vector<fs::path> &binkdDefaults) {
    fs::path file = config_.binkdConfig;
    int line = config_.lines.binkdConfig;
    // A file named in the configuration is used as it stands. Otherwise the first default that
    // exists is taken, and where none exists there is nothing to compare, which is no problem.
    if (file.empty()) {
        std::error_code failure;
        for (const fs::path &candidate : binkdDefaults)
            if (fs::exists(candidate, failure)) {
                file = candidate;
                break;
            }
        if (file.empty()) return;
    }
    BinkdConfig binkd;
    std::string why;
    if (!readBinkdConfig(file, binkd, why)) {
        // Named on purpose, it should be readable; found by its usual name,
        // it may be the mailer's alone.
        warning(config_.file, line,
                "binkd's configuration " + file.string() + " cannot be read (" + why +
                    "): the outbound is not compared with binkd's");
        return;
    }
    std::string outbounds;
    for (const BinkdDirectory &outbound : binkd.outbounds)
        outbounds += (outbounds.empty() ? "" : "; ") + placeOf(outbound);
    // Names the first part of binkd's configuration that was not read and marks further ones by ",
    // ...". It goes with the warnings that such a part could explain: no outbound found, or none
    // that fits.
    const std::string unread = binkd.unread.empty()
                                   ? std::string()
                                   : " (not read: " + binkd.unread.front() +
                                         (binkd.unread.size() > 1 ? ", ..." : "") + ")";
    // Without an Outbound line there is nothing to compare. What was learned from binkd goes into
    // the warning that already stands in the list, so that the reader sees which path to set.
    if (config_.outbound.empty()) {
        // The warning of the missing line names binkd's outbound.
        for (Problem &problem : problems_)
            if (!outbounds.empty() && problem.text.starts_with("no Outbound line"))
                problem.text += " (binkd's outbound: " + outbounds + ")";
        return;
    }
    const int at = config_.lines.outbound;
    // Tested before the outbounds, since a directory that binkd empties as its inbound is wrong
    // whatever else is set. Each branch from here on returns, so the comparison gives at most one
    // warning.
    for (const BinkdDirectory &inbound : binkd.inbounds)
        if (sameDirectory(config_.outbound, inbound.directory)) {
            warning(config_.file, at,
                    "the outbound " + config_.outbound.string() + " is binkd's " + inbound.keyword +
                        " (" + placeOf(inbound) +
                        "): binkd takes what lies there for mail that arrived and sends none of "
                        "it" +
                        (outbounds.empty() ? std::string() : "; binkd's outbound: " + outbounds));
            return;
        }
    if (binkd.outbounds.empty()) {
        warning(config_.file, at,
                "binkd's configuration " + file.string() +
                    " names no outbound (domain NAME PATH ZONE)" + unread +
                    ": the outbound is not compared with binkd's");
        return;
    }
    for (const BinkdDirectory &outbound : binkd.outbounds) {
        if (!sameDirectory(config_.outbound, outbound.directory)) continue;
        // Zone 0 stands for unknown on either side and switches the zone comparison off. With a
        // first Address of 2:240/99 and binkd's entry for zone 1, 2 and 1 differ and the warning
        // is given.
        const std::uint16_t own = config_.addresses.empty() ? 0 : config_.addresses.front().zone;
        if (own != 0 && outbound.zone != 0 && own != outbound.zone)
            warning(config_.file, at,
                    "binkd's outbound " + config_.outbound.string() + " is that of zone " +
                        std::to_string(outbound.zone) + " (" + placeOf(outbound) +
                        "), while run takes it as that of zone " + std::to_string(own) +
                        " of the first Address: binkd looks for the flow files of zone " +
                        std::to_string(own) + " elsewhere");
        // The first entry that names the directory settles the matter, whether its zone agreed or
        // not.
        return;
    }
    // Reached only when the directory is neither one of binkd's inbounds nor one of the outbounds
    // read from its configuration.
    warning(config_.file, at,
            "the outbound " + config_.outbound.string() + " is not binkd's (" + outbounds + ")" +
                unread + ": binkd never sends the files run lists there");
}

void Checker::pluginLines(const std::optional<std::vector<bool>> &taken) {
    // Keywords already met, with their lines. Two lines count as one keyword when
    // findPluginKeyword() returns the same pointer for both, so their spelling is not compared
    // here.
    std::vector<std::pair<const PluginKeyword *, int>> seen;
    bool debug = false;
    for (std::size_t i = 0; i < config_.pluginLines.size(); ++i) {
        const std::vector<std::string> &words = config_.pluginLines[i];
        const int line = lineOf(config_.lines.pluginLines, i);
        // Taken without a look at the size: each plug-in line must hold at least the leading word
        // and the keyword. The value behind them may be missing and is tested for further down.
        const std::string &keyword = words[1];
        const PluginKeyword *known = findPluginKeyword(keyword);
        // The plug-in's own answer decides, even against the host's keyword list. The list stands
        // in only when the plug-in could not be loaded, and the message then says so.
        const bool pluginTakes = taken ? (*taken)[i] : known != nullptr;
        if (!pluginTakes) {
            inConfig(Severity::Error, line,
                     "unknown keyword " + inQuotes(keyword) + " of the plug-in" +
                         (taken ? "" : " (the plug-in could not be asked)"));
            continue;
        }
        if (known == nullptr) continue;  // the plug-in's own: nothing more is known of it
        if (!known->fromSysop) {
            inConfig(Severity::Error, line,
                     std::string(known->name) + " is the program's own: a run passes " +
                         std::string(known->what) + " itself");
            continue;
        }
        for (const auto &[earlier, earlierLine] : seen)
            if (earlier == known)
                inConfig(Severity::Warning, line,
                         std::string(known->name) + " is given again (first on line " +
                             std::to_string(earlierLine) + "): this line counts");
        // Recorded before the value is looked at, so a line with a missing or wrong value still
        // counts as the earlier one when the keyword comes again.
        seen.emplace_back(known, line);

        if (known->value == PluginValue::None) {
            if (words.size() > 2)
                inConfig(Severity::Warning, line,
                         std::string(known->name) + " takes no value: " + inQuotes(words[2]) +
                             " is ignored");
            // Only remembered here. The warning follows after the loop, so that it comes once,
            // however often the keyword is given.
            debug = debug || equalsIgnoreCase(keyword, "debug");
            continue;
        }
        if (words.size() < 3) {
            inConfig(Severity::Error, line,
                     std::string(known->name) + " needs a value: " + std::string(known->what));
            continue;
        }
        // Words too many are an error, but the check goes on: the first value is the one the
        // plug-in uses, and it may be wrong as well.
        if (words.size() > 3)
            inConfig(Severity::Error, line,
                     std::string(known->name) + " takes one value: the plug-in ignores " +
                         inQuotes(words[3]) + (words.size() > 4 ? " and what follows" : "") +
                         " (a path cannot hold blanks)");
        pluginValue(*known, words[2], line);
    }
    if (debug)
        inConfig(Severity::Warning, 0,
                 "debug is set: requests stay unmarked and replies are marked sent, so the "
                 "tosser never sends them");
}

void Checker::pluginValue(const PluginKeyword &keyword, const std::string &value, int line) {
    // Each kind of value returns from its own block. What gets past addresses, sizes and numbers
    // is treated as the path of a file, so a new kind of value needs a block of its own before
    // that.
    if (keyword.value == PluginValue::Address) {
        // The strict parser decides, while the lenient one shows what the plug-in would make of
        // the same text, so the message tells what effect the mistake has.
        if (!parseAddress(value))
            inConfig(Severity::Error, line,
                     std::string(keyword.name) + " " + inQuotes(value) +
                         " is not an address such as 2:240/99 (the plug-in would read " +
                         formatAddress(parseAddressLeniently(value)) + ")");
        return;
    }
    if (keyword.value == PluginValue::Size) {
        // The position of the first character that is no digit. In "50m" it is 2, the last place,
        // and "m" is a known unit. In "50mb" it is 2 as well, but a character follows, so the
        // value is refused. In "100000" there is none, and 0 means that no digit leads.
        const std::size_t digits = value.find_first_not_of("0123456789");
        if (digits == 0 ||
            (digits != std::string::npos &&
             (digits + 1 != value.size() ||
              std::string_view("kKmM").find(value[digits]) == std::string_view::npos)))
            inConfig(Severity::Error, line,
                     std::string(keyword.name) + " " + inQuotes(value) +
                         " is not a size such as 50m, 512k or 100000");
        return;
    }
    if (keyword.value == PluginValue::Number) {
        if (value.find_first_not_of("0123456789") != std::string::npos)
            inConfig(Severity::Error, line,
                     std::string(keyword.name) + " " + inQuotes(value) + " is not a number");
        return;
    }
    // The limit applies to the path as the plug-in receives it, so it is measured before the drive
    // is mapped. A path that is too long is not looked up at all.
    if (value.size() > kPathCapacity) {
        inConfig(Severity::Error, line,
                 std::string(keyword.what) + " " + value + " is longer than the " +
                     std::to_string(kPathCapacity) + " characters the plug-in keeps of a path");
        return;
    }
    if (const std::optional<fs::path> path = mapped(value, keyword.what, line))
        usable(*path, Kind::File, std::string(keyword.what) + " " + value, config_.file, line);
}

// --- The permission file

// Whether `path` begins with `prefix` as the robot compares paths: letters
// in any case, "\" and "/" alike.
bool beginsWith(std::string_view path, std::string_view prefix) {
    // A plain prefix, not one of whole names: "c:\pub" is also the beginning of "c:\public\x.zip".
    // "C:/PUB" begins the same paths as "c:\pub".
    if (path.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(path[i]) != lowerAscii(prefix[i]) &&
            !(isPathSeparator(path[i]) && isPathSeparator(prefix[i])))
            return false;
    return true;
}

// Read entries that a noread entry of the same line wholly covers: a
// noread entry forbids every path that begins with it, a read entry admits
// what it names and what lies below it. One warning for a line whose whole
// read list is covered (every get with a path is refused), else one for
// each covered entry.
void Checker::cancelledReads(const PermissionRule &rule, const fs::path &file) {
    const auto &read = rule.value(PermissionKey::Read);
    const auto &noread = rule.value(PermissionKey::NoRead);
    // Without both lists nothing can be cancelled.
    if (!read || !noread) return;
    std::vector<std::string> covered;
    std::size_t entries = 0;
    for (std::string_view entry : splitWords(*read, "|")) {
        ++entries;
        const std::string admitted = comparedForm(entry);
        // What a directory entry admits lies below it; a file entry admits
        // itself alone.
        const auto path = mapPath(entry, config_.drives);
        // An entry that cannot be mapped, or that names nothing, is not known to be a file and is
        // treated like a directory.
        std::error_code failure;
        const bool isFile = path && fs::is_regular_file(*path, failure);
        // Needed for a noread entry that ends in a separator. Read "c:\pub" does not begin with
        // noread "c:\pub\", yet everything below it does, and "c:\pub\" as the form of what lies
        // below shows that. For a file this does not hold, so `isFile` shuts it out.
        const std::string below = admitted.ends_with('\\') ? admitted : admitted + '\\';
        for (std::string_view forbidden : splitWords(*noread, "|")) {
            if (beginsWith(admitted, forbidden) || (!isFile && beginsWith(below, forbidden))) {
                covered.push_back("read entry " + std::string(entry) +
                                  " lies within noread entry " + std::string(forbidden));
                // One noread entry is enough. Going on could count a read entry twice, and the
                // comparison of `covered` with `entries` below would no longer tell whether the
                // whole list is covered.
                break;
            }
        }
    }
    // With two read entries of which one is covered, 1 is not 2 and that entry gets its own
    // warning. With both covered, a single warning replaces the two. A list without entries gives
    // none.
    if (entries > 0 && covered.size() == entries)
        warning(file, rule.number,
                "the noread list covers the whole read list (noread wins): every get with a "
                "path is refused");
    else
        for (const std::string &text : covered)
            warning(file, rule.number, text + " (noread wins): it serves nothing");
}

void Checker::permissionFile(const fs::path &file, int configLine) {
    std::string content;
    if (const std::error_code failure = readWholeFile(file, content)) {
        error(config_.file, configLine,
              "the permission file " + file.string() + " cannot be read: " + failure.message());
        return;
    }
    // All lines are read before any rule is checked, because drivePrefix() must know whether any
    // line of the file sets a prefix, a later one included.
    std::vector<PermissionRule> rules;
    for (const TextLine &line : TextLines(content)) {
        if (std::optional<PermissionRule> rule =
                permissionLine(file, static_cast<int>(line.number), line.withoutCarriageReturn()))
            rules.push_back(std::move(*rule));
    }
    if (rules.empty()) {
        warning(file, 0, "holds no rule: every requester is refused");
        return;
    }
    PermissionRuleContext context;
    context.someSetDrive = std::any_of(rules.begin(), rules.end(), [](const PermissionRule &rule) {
        return rule.value(PermissionKey::Drive).has_value();
    });
    // The order of the file matters here: a rule that admits everyone makes the rules after it
    // unreachable, not those before it.
    for (const PermissionRule &rule : rules) permissionRule(file, rule, context);
}

// One line as the robot reads it: first what the robot refuses in it, then
// what in it is not written as the robot reads it. The line as a rule when
// it names a requester.
std::optional<PermissionRule> Checker::permissionLine(const fs::path &file, int number,
                                                      std::string_view text) {
    const std::string_view trimmed = trim(text, " \t");
    if (trimmed.empty()) return std::nullopt;
    // The robot's view of a line ends at this bound. A longer line is cut there and marked as not
    // whole, so that the refusals are those the robot would come to, while the later checks look
    // at the full text.
    const bool whole = text.size() <= kPermissionLineBound;
    const ParsedPermissionLine asRead(PermissionLine{text.substr(0, kPermissionLineBound), whole});
    // Refusals are reported only for a line that could match someone; on any other line they would
    // have no effect on a requester.
    if (asRead.mayMatchSomeone()) {
        for (const PermissionRefusal refusal : asRead.refusals())
            error(file, number,
                  "never applied (" + std::string(refusalReason(refusal)) +
                      "): the robot refuses every requester this line matches");
    }
    // The rest is about the line as written, all of it.
    const ParsedPermissionLine line(PermissionLine{text, true});
    const bool namesRequesters = line.value(PermissionKey::Fido) || line.value(PermissionKey::Rfc);
    if (trimmed.front() == '#' || trimmed.front() == ';') {
        // The robot knows no comments; a line without a requester key
        // never matches, so it serves as one.
        if (namesRequesters)
            error(file, number,
                  "this line looks like a comment, but the permission file has none: the "
                  "robot reads it as a rule");
        return std::nullopt;
    }
    // Run before the test for a requester, so that a misspelt key explains itself: "fdo=*" is
    // first reported as an unknown key, then the line as one that names no requester.
    permissionEntriesAsWritten(file, number, text);
    if (!namesRequesters) {
        error(file, number, "names no requester (fido= or rfc=): it never matches");
        return std::nullopt;
    }
    // Only keys that stand on the line get a value, so that the later checks can tell a missing
    // key from an empty one. The text is copied, because the file's content does not outlive
    // permissionFile() while its views would point into it.
    PermissionRule rule{number, {}};
    for (const PermissionKey key : kPermissionKeys)
        if (const std::optional<std::string_view> value = line.writtenValue(key))
            rule.values[static_cast<std::size_t>(key)] = std::string(*value);
    return rule;
}

// The words of a line, each to be a known KEY=VALUE given once, between
// blanks.
void Checker::permissionEntriesAsWritten(const fs::path &file, int number, std::string_view text) {
    if (text.find('\t') != std::string_view::npos)
        error(file, number,
              "a tab does not separate entries (only blanks do): the entry before it runs on "
              "into the next");
    // One mark per known key, at the key's own number. A key is marked when it first appears, so
    // each repetition brings a warning.
    std::array<bool, std::size(kPermissionKeys)> given{};
    for (const PermissionEntry &entry : permissionEntries(text)) {
        if (!entry.hasEquals) {
            error(file, number, inQuotes(entry.word) + " is not an entry KEY=VALUE");
        } else if (!entry.known) {
            // Built by appending: GCC 12 at -O3 warns wrongly of an overlap
            // in a chain of + around a temporary.
            std::string key = toLowerAscii(entry.key);
            key += '=';
            std::string problem = "unknown key ";
            problem += inQuotes(key);
            problem += " (known: ";
            problem += knownPermissionKeys();
            problem += ')';
            error(file, number, problem);
        } else if (given[static_cast<std::size_t>(*entry.known)]) {
            warning(file, number,
                    std::string(permissionKeyName(*entry.known)) +
                        "= is given twice: the first one counts");
        } else {
            given[static_cast<std::size_t>(*entry.known)] = true;
        }
    }
}

// The checks of one rule, each a function of its own; a new check of a rule
// (an error or a warning about its entries) joins this list.
void Checker::permissionRule(const fs::path &file, const PermissionRule &rule,
                             PermissionRuleContext &context) {
    // `context` passes from rule to rule: requesterPatterns() reads what earlier rules left in it
    // before it adds its own. The remaining checks work on this rule alone, apart from the
    // file-wide drive flag.
    requesterPatterns(file, rule, context);
    const std::optional<std::string> &drive = rule.value(PermissionKey::Drive);
    drivePrefix(file, rule, context);
    for (const PermissionKey list : {PermissionKey::Read, PermissionKey::NoRead}) {
        if (!rule.value(list)) continue;
        // The drive prefix goes along with each entry, since it decides whether an entry without a
        // drive can match at all.
        for (std::string_view entry : splitWords(*rule.value(list), "|"))
            listEntry(file, rule.number, list, entry, drive);
    }
    cancelledReads(rule, file);
    limitAndLevel(file, rule);
    dailyQuota(file, rule);
}

// The daily quota: a value the robot would read as 0 refuses everything.
void Checker::dailyQuota(const fs::path &file, const PermissionRule &rule) {
    const int n = rule.number;
    // Only the first character is tested, because a unit may follow the digits: "50m" passes,
    // while "m50" and an empty value do not.
    if (const auto &bytes = rule.value(PermissionKey::DailyBytes);
        bytes && (bytes->empty() || bytes->front() < '0' || bytes->front() > '9'))
        error(file, n, "dailybytes=" + *bytes + " is not a number of bytes (such as 50m)");
    // A count of mails takes no unit, so each character must be a digit: "10" passes, "10k" does
    // not.
    if (const auto &mails = rule.value(PermissionKey::DailyMails);
        mails && (mails->empty() || mails->find_first_not_of("0123456789") != std::string::npos))
        error(file, n, "dailymails=" + *mails + " is not a number");
}

void Checker::requesterPatterns(const fs::path &file, const PermissionRule &rule,
                                PermissionRuleContext &context) {
    const int n = rule.number;
    if (const auto &fido = rule.value(PermissionKey::Fido)) {
        if (context.everyFido)
            warning(file, n,
                    "fido= is never reached: line " + std::to_string(*context.everyFido) +
                        " admits every FidoNet requester first");
        else if (!canMatchAddress(*fido))
            error(file, n,
                  "fido=" + *fido +
                      " can never match an address (zone:net/node.point, * for any run)");
        if (*fido == "*" || fido->empty()) context.everyFido = context.everyFido.value_or(n);
    }
    // Tracked apart from fido=, since a rule that admits every FidoNet requester says nothing
    // about those that come through a gateway.
    if (const auto &rfc = rule.value(PermissionKey::Rfc)) {
        if (context.everyRfc)
            warning(file, n,
                    "rfc= is never reached: line " + std::to_string(*context.everyRfc) +
                        " admits every gateway requester first");
        else if (rfc->empty())
            error(file, n, "rfc= without a pattern matches no one");
        else if (rfc->find_first_of("@*") == std::string::npos)
            warning(file, n,
                    "rfc=" + *rfc +
                        " holds neither @ nor *: it matches only that exact "
                        "reply address (for a domain write rfc=*@" +
                        *rfc + ")");
        // value_or() keeps the first such line, so later messages name the rule that really takes
        // effect.
        if (*rfc == "*") context.everyRfc = context.everyRfc.value_or(n);
    }
}

void Checker::drivePrefix(const fs::path &file, const PermissionRule &rule,
                          const PermissionRuleContext &context) {
    const int n = rule.number;
    const std::optional<std::string> &drive = rule.value(PermissionKey::Drive);
    // A missing prefix matters only if another rule of the file sets one that could carry over;
    // otherwise the line passes without a word.
    if (!drive) {
        if (context.someSetDrive)
            warning(file, n,
                    "no drive=: a requester of this line gets the drive prefix that the line of "
                    "the requester served before set (it carries over)");
        return;
    }
    // Tested before the mapping, because the last branch takes the first character as the drive
    // letter.
    if (!hasDrive(*drive)) {
        warning(file, n,
                "drive=" + *drive +
                    " names no drive letter such as c: (it is put in "
                    "front of every requested path without a drive)");
    } else if (const auto path = mapPath(*drive, config_.drives)) {
        usable(*path, Kind::Directory, "drive=" + *drive, file, n);
    } else {
        error(file, n,
              "drive=" + *drive + ": drive " + std::string(1, lowerAscii((*drive)[0])) +
                  ": has no Drive line in " + config_.file.string());
    }
}

// One entry of a read or noread list: a plain path with a drive that has a
// Drive line.
void Checker::listEntry(const fs::path &file, int n, PermissionKey list, std::string_view entry,
                        const std::optional<std::string> &drive) {
    // An entry is put through the tests in order and the first one it fails ends its check, so one
    // entry brings at most one problem.
    const std::string name = std::string(permissionKeyName(list)) + " entry " + std::string(entry);
    // Takes the first character unasked, so an entry must not be empty.
    if (!hasDrive(entry) && !isPathSeparator(entry.front())) {
        error(file, n,
              name +
                  " is relative: requested paths always begin with a drive or "
                  "\\, so it never matches");
        return;
    }
    // With drive=c: a request for "\pub\x.zip" becomes "c:\pub\x.zip", which does not begin with
    // the entry "\pub".
    if (drive && hasDrive(*drive) && !hasDrive(entry)) {
        error(file, n,
              name + " names no drive, while drive=" + *drive +
                  " gives every requested path one: it never matches");
        return;
    }
    // Both sides go through comparedForm(), so "/" for "\" or a separator at the end is no
    // difference. What remains is a path that canonicalPath() itself writes in another way.
    if (comparedForm(canonicalPath(entry)) != comparedForm(entry)) {
        error(file, n,
              name +
                  " never matches: requested paths are compared in their plain "
                  "form " +
                  canonicalPath(entry));
        return;
    }
    const auto path = mapPath(entry, config_.drives);
    if (!path) {
        error(file, n,
              name + ": drive " + std::string(1, lowerAscii(entry[0])) + ": has no Drive line in " +
                  config_.file.string());
        return;
    }
    // A read entry that names nothing serves nothing; a noread entry may
    // guard what is not there yet.
    std::error_code failure;
    if (!fs::exists(*path, failure))
        problems_.push_back({list == PermissionKey::Read ? Severity::Error : Severity::Warning,
                             file, n,
                             name + " names nothing that exists (" + path->string() + ")"});
}

void Checker::limitAndLevel(const fs::path &file, const PermissionRule &rule) {
    const int n = rule.number;
    if (const auto &limit = rule.value(PermissionKey::Limit)) {
        // A value without a leading digit is an error, as no number can be read from it. limit=0
        // is a proper number but leaves no room for any file with content, so it gets a warning
        // instead.
        if (limit->empty() || limit->front() < '0' || limit->front() > '9')
            error(file, n, "limit=" + *limit + " is not a number of bytes (such as 500k or 2m)");
        else if (parseDecimal(*limit) == 0)
            warning(file, n,
                    "limit=" + *limit +
                        " refuses every file but an empty one: the limit is the bytes all "
                        "files of one request mail may total (such as limit=500k)");
    } else {
        warning(file, n,
                "no limit=: the limit is 0 bytes, so every file but an empty one is refused");
    }
    if (const auto &level = rule.value(PermissionKey::MaxLevel)) {
        // One minus sign is allowed: "-1" leaves the digits "1" and passes, while "-" alone leaves
        // nothing and is refused.
        const std::string_view digits =
            std::string_view(*level).substr(level->starts_with('-') ? 1 : 0);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            error(file, n, "maxlevel=" + *level + " is not a number");
    }
}

// --- The file base

void Checker::fileBase(const std::optional<fs::path> &index, int indexLine,
                       const std::optional<fs::path> &areas, int areasLine) {
    using namespace file_base;
    // Stays empty when no index is given. The loop over its records then does nothing, but the
    // area data file is still read and its record length tested.
    std::string indexBytes;
    if (index) {
        if (const std::error_code failure = readWholeFile(*index, indexBytes))
            error(config_.file, indexLine,
                  "the file index " + index->string() + " cannot be read: " + failure.message());
        else if (indexBytes.empty())
            warning(config_.file, indexLine,
                    "the file index " + index->string() + " holds no file");
        else if (indexBytes.size() % kIndexRecordSize != 0)
            warning(config_.file, indexLine,
                    "the file index " + index->string() + " ends in a partial record");
    }
    if (!areas) return;
    std::string areaBytes;
    if (const std::error_code failure = readWholeFile(*areas, areaBytes)) {
        error(config_.file, areasLine,
              "the area data file " + areas->string() + " cannot be read: " + failure.message());
        return;
    }
    // The file states the length of its own records. One too short to hold that field counts as
    // length 0 and falls under the test below, so no area is looked up with a length that is too
    // small.
    const std::size_t length = loadLe16(areaBytes, kAreaLengthOffset).value_or(0);
    if (length < kAreaRecordSize) {
        error(config_.file, areasLine,
              "the area data file " + areas->string() + " gives a record length of " +
                  std::to_string(length) + ", below the " + std::to_string(kAreaRecordSize) +
                  " bytes of an area: the robot finds no area in it");
        return;
    }
    // The download path of every area that index entries name, and the
    // names of each.
    std::vector<bool> named(65536, false);
    // Area numbers are 16 bits wide, 0 to 65535, so each of them has its place in `named` and
    // needs no range test.
    std::map<std::size_t, std::vector<std::string>> names;
    // The condition asks for a complete record, which leaves out a partial one at the end. The
    // values below are taken from their optionals without a test, and this is what they rely on.
    for (std::size_t at = 0; at + kIndexRecordSize <= indexBytes.size(); at += kIndexRecordSize) {
        const std::uint16_t area = *loadLe16(indexBytes, at + kIndexAreaOffset);
        named[area] = true;
        names[area].emplace_back(*loadField(indexBytes, at, kIndexNameWidth));
    }
    std::size_t missing = 0;
    for (std::size_t area = 0; area < named.size(); ++area) {
        if (!named[area]) continue;
        const std::optional<std::string_view> path =
            loadField(areaBytes, area * length + kAreaPathOffset, kAreaPathWidth);
        // Area n begins at n times the record length, counted from 0. With a length of 4000, area
        // 2 takes the bytes from 8000 up to 12000, so a file of 11999 bytes does not hold it, even
        // if its path could still be read.
        if (area * length + length > areaBytes.size() || !path || path->empty()) {
            // Counted, not reported one by one: a wrong area data file could leave thousands of
            // areas without a path, and one warning with the number says as much.
            ++missing;
            continue;
        }
        const std::string name = "area " + std::to_string(area) + " of " + areas->string() +
                                 ": its download path " + std::string(*path);
        if (const auto directory = mapPath(*path, config_.drives)) {
            // The descriptions are compared only in a directory that can be listed; otherwise
            // usable() has already given the reason.
            if (usable(*directory, Kind::Directory, name, config_.file, areasLine))
                descriptions(area, *directory, names[area]);
        } else
            error(config_.file, areasLine, name + " names a drive without a Drive line");
    }
    if (missing > 0)
        warning(config_.file, indexLine,
                "the file index names " + std::to_string(missing) +
                    (missing == 1 ? " area" : " areas") +
                    " without a download path in the area data file: their files are never "
                    "found");
}

// The descriptions of an area's files: a FILES.BBS (any case) in its
// directory that names files the directory does not hold, or leaves out
// files of the index that it does hold. An area without one is fine: its
// files are listed without descriptions.
void Checker::descriptions(std::size_t area, const fs::path &directory,
                           const std::vector<std::string> &indexed) {
    std::set<std::string> present;  // lower case, regular files directly in the directory
    std::optional<fs::path> filesBbs;
    std::error_code failure;
    for (const fs::directory_entry &entry : fs::directory_iterator(directory, failure)) {
        // A separate code for each entry: one whose kind cannot be told is passed over and does
        // not look like a failure to open the directory, which is what `failure` is for.
        std::error_code notRegular;
        if (!entry.is_regular_file(notRegular)) continue;
        const std::string name = entry.path().filename().string();
        present.insert(toLowerAscii(name));
        // The exact name wins, as the robot maps it; else the first in name order.
        if (equalsIgnoreCase(name, "FILES.BBS") &&
            (!filesBbs || name == "FILES.BBS" ||
             (filesBbs->filename() != "FILES.BBS" && entry.path() < *filesBbs)))
            filesBbs = entry.path();
    }
    // `present` must be complete before anything is compared with it; with a directory that could
    // not be opened, every described file would seem to be absent.
    if (failure || !filesBbs) return;
    std::string text;
    if (readWholeFile(*filesBbs, text)) {
        warning(*filesBbs, 0,
                "cannot be read: the files of area " + std::to_string(area) +
                    " are listed without descriptions");
        return;
    }
    // Names in the order they stand, each once; at most a few are named.
    const auto some = [](const std::vector<std::string> &list) {
        constexpr std::size_t kNamed = 5;
        std::string shown;
        for (std::size_t i = 0; i < list.size() && i < kNamed; ++i)
            shown += (i == 0 ? "" : ", ") + list[i];
        // Seven names are shown as the first five and ", ...", while the message itself gives the
        // full count.
        return list.size() > kNamed ? shown + ", ..." : shown;
    };
    std::set<std::string> described;
    std::vector<std::string> absent;
    for (const FileDescription &entry : parseFilesBbs(text)) {
        const std::string key = toLowerAscii(entry.name);
        // A name that is described again is passed over, in whatever case it is written, so an
        // absent file is counted once.
        if (!described.insert(key).second) continue;
        if (!present.contains(key)) absent.push_back(entry.name);
    }
    // The index may list a name more than once; this set lets each count once. Names are compared
    // in lower case and shown as the index writes them.
    std::set<std::string> seen;
    std::vector<std::string> undescribed;
    for (const std::string &name : indexed) {
        const std::string key = toLowerAscii(name);
        // An indexed file that the directory lacks is not reported here, as this check is about
        // descriptions. FILES.BBS itself needs no line of its own.
        if (seen.insert(key).second && present.contains(key) && !described.contains(key) &&
            key != "files.bbs")
            undescribed.push_back(name);
    }
    const auto files = [](std::size_t n) {
        return std::to_string(n) + (n == 1 ? " file" : " files");
    };
    const std::string inArea = " of area " + std::to_string(area);
    if (!absent.empty())
        warning(*filesBbs, 0,
                "names " + files(absent.size()) + " not in the directory" + inArea +
                    " (never listed): " + some(absent));
    if (!undescribed.empty())
        warning(*filesBbs, 0,
                "has no description for " + files(undescribed.size()) + inArea +
                    " (listed without one): " + some(undescribed));
}

// The files the plug-in's lines name, each by the last line that names it;
// one that cannot be read is left out (its line's value has the error).
struct PluginFiles {
    // Each number is the configuration line that named the path, so that a problem with the file
    // can point back to it.
    std::optional<std::pair<fs::path, int>> permission, index, areas;
    bool help = false;
};

PluginFiles pluginFilesOf(const HostConfig &config) {
    PluginFiles files;
    for (std::size_t i = 0; i < config.pluginLines.size(); ++i) {
        const std::vector<std::string> &words = config.pluginLines[i];
        if (words.size() < 3) continue;
        const auto path = mapPath(words[2], config.drives);
        const int line = lineOf(config.lines.pluginLines, i);
        std::error_code failure;
        const bool usable =
            path && fs::is_regular_file(*path, failure) && ::access(path->c_str(), R_OK) == 0;
        auto remember = [&](std::optional<std::pair<fs::path, int>> &target) {
            // A later line replaces an earlier one even when its file cannot be used. Keeping the
            // earlier file would mean checking one that the plug-in does not read.
            target = usable ? std::optional(std::pair(*path, line)) : std::nullopt;
        };
        if (equalsIgnoreCase(words[1], "Permission")) remember(files.permission);
        if (equalsIgnoreCase(words[1], "maxfiles")) remember(files.index);
        if (equalsIgnoreCase(words[1], "areadat")) remember(files.areas);
        // Set by any help line with a value, readable or not: a wrong path is reported with that
        // value, and the warning about a missing line would be misleading.
        if (equalsIgnoreCase(words[1], "help")) files.help = true;
    }
    return files;
}

void checkPluginFiles(Checker &checker, const HostConfig &config) {
    const auto [permission, index, areas, help] = pluginFilesOf(config);
    // Tells a missing line from one whose file could not be used. `permission`, `index` and
    // `areas` are empty in both cases, but only the first calls for a warning here.
    const auto named = [&](std::string_view keyword) {
        return std::any_of(config.pluginLines.begin(), config.pluginLines.end(),
                           [&](const auto &words) {
                               return words.size() > 2 && equalsIgnoreCase(words[1], keyword);
                           });
    };
    if (permission) {
        checker.permissionFile(permission->first, permission->second);
    } else if (!named("Permission")) {
        checker.inConfig(Severity::Warning, 0,
                         "no WexPost Permission line: everyone is admitted with no rights (every "
                         "get is refused, the limit is 0 bytes)");
    }
    if (!help)
        checker.inConfig(Severity::Warning, 0, "no WexPost help line: help commands get no answer");
    // True when exactly one of the two is given. With neither, no file base is wanted, and there
    // is nothing to say.
    if (named("maxfiles") != named("areadat"))
        checker.inConfig(Severity::Warning, 0,
                         "maxfiles and areadat work only together: no file named without a path "
                         "is ever found");
    // Called even when both are missing; fileBase() then returns without a problem, and the line
    // numbers of 0 are not used.
    checker.fileBase(index ? std::optional(index->first) : std::nullopt, index ? index->second : 0,
                     areas ? std::optional(areas->first) : std::nullopt, areas ? areas->second : 0);
}

}  // namespace

std::string formatProblem(const Problem &problem) {
    std::string text = problem.file.string();
    if (problem.line > 0) {
        // Appended piece by piece: GCC 12 warns falsely about ":" + string at -O3.
        text += ':';
        text += std::to_string(problem.line);
    }
    text += problem.severity == Severity::Error ? ": error: " : ": warning: ";
    text += problem.text;
    return text;
}

std::vector<Problem> checkConfiguration(const fs::path &file, const fs::path &plugin,
                                        const std::vector<fs::path> &binkdDefaults) {
    std::string text;
    // Without the text there is nothing to check, so this one error is the whole result.
    if (const std::error_code failure = readWholeFile(file, text))
        return {{Severity::Error, file, 0, "cannot be read: " + failure.message()}};
    ConfigReading reading = readConfigText(text, file);
    std::vector<Problem> problems;
    // Lines that could not be read do not end the check. The rest of the configuration is examined
    // as well, so that one run shows as much as it can.
    for (ConfigError &error : reading.errors)
        problems.push_back({Severity::Error, error.file, error.line, std::move(error.text)});
    // A reference into `reading`, which the checker keeps in turn; both must stay alive until the
    // list has been taken.
    const HostConfig &config = reading.config;

    Checker checker(config);
    checker.host();
    checker.mailer(binkdDefaults);
    std::string loadError;
    const auto taken = askPlugin(pluginToLoad(config, plugin), config, loadError);
    // The line of the configuration is given only when the caller passed no plug-in of its own. A
    // path from the caller stands on no line, hence 0.
    if (!taken)
        checker.inConfig(Severity::Error, plugin.empty() ? config.lines.plugin : 0, loadError);
    // When the plug-in could not be loaded, `taken` is empty and the lines are judged by the
    // host's own keyword list.
    checker.pluginLines(taken);
    checkPluginFiles(checker, config);

    for (Problem &problem : checker.take()) problems.push_back(std::move(problem));
    return problems;
}

// Covers just two matters: that the directory of each drive exists, and that each Permission line
// leads to a readable file. Unlike pluginFilesOf(), which lets the last line count, it tests all
// Permission lines, so an unreadable one is reported even when a later one is good.
std::vector<Problem> servingProblems(const HostConfig &config) {
    std::vector<Problem> problems;
    for (std::size_t i = 0; i < config.drives.drives().size(); ++i) {
        const DriveTable::Drive &drive = config.drives.drives()[i];
        std::error_code failure;
        if (!fs::is_directory(drive.directory, failure))
            problems.push_back({Severity::Error, config.file, lineOf(config.lines.drives, i),
                                std::string("the directory of drive ") + drive.letter + ": " +
                                    drive.directory.string() + " does not exist"});
    }
    for (std::size_t i = 0; i < config.pluginLines.size(); ++i) {
        const std::vector<std::string> &words = config.pluginLines[i];
        if (words.size() < 3 || !equalsIgnoreCase(words[1], "Permission")) continue;
        const auto path = mapPath(words[2], config.drives);
        std::error_code failure;
        // The three tests are ordered: the path must be mapped before it can be looked at, and the
        // message adds the mapped path in brackets only if there is one.
        if (!path || !fs::is_regular_file(*path, failure) || ::access(path->c_str(), R_OK) != 0)
            problems.push_back({Severity::Error, config.file, lineOf(config.lines.pluginLines, i),
                                "the permission file " + words[2] +
                                    (path ? " (" + path->string() + ")" : std::string()) +
                                    " cannot be read: without it everyone would be admitted"});
    }
    return problems;
}

Status checkCommand(const fs::path &file, const fs::path &plugin,
                    const std::vector<fs::path> &binkdDefaults) {
    const std::vector<Problem> problems = checkConfiguration(file, plugin, binkdDefaults);
    std::size_t errors = 0;
    for (const Problem &problem : problems) {
        std::cout << formatProblem(problem) << "\n";
        if (problem.severity == Severity::Error) ++errors;
    }
    // Each problem is either an error or a warning, so the rest after the errors are the warnings.
    const std::size_t warnings = problems.size() - errors;
    if (problems.empty())
        std::cout << file.string() << ": no problems found\n";
    else
        std::cout << errors << (errors == 1 ? " error, " : " errors, ") << warnings
                  << (warnings == 1 ? " warning" : " warnings") << "\n";
    // Warnings alone still count as success. With errors the status carries no message of its own,
    // as the problems were printed above.
    return errors > 0 ? Status::reported() : Status();
}

}  // namespace wexpost::host
