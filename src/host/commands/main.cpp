// wexpost: runs the WexPost plug-in on a FidoNet netmail area.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fido_address.h"
#include "host/commands/check.h"
#include "host/commands/cycle.h"
#include "host/commands/file_base_index.h"
#include "host/commands/list_show.h"
#include "host/commands/outcome.h"
#include "host/commands/post.h"
#include "host/commands/run.h"
#include "host/commands/stats.h"
#include "host/common/exit_status.h"
#include "host/config/host_config.h"
#include "host/config/installed_paths.h"
#include "wexpost/version.h"

namespace {

using namespace wexpost::host;

// The usage text; the default configuration is where this installation
// keeps it.
std::string usageText() {
    return "Usage: wexpost [-c FILE] [-v] COMMAND [OPTIONS]\n"
           "\n"
           "Runs the WexPost plug-in (a file server by mail) on a FidoNet netmail area of\n"
           "stored messages (N.msg), beside the mailer and the tosser.\n"
           "\n"
           "Commands:\n"
           "  run [--wait] [--plugin FILE] [-v]\n"
           "      Load the plug-in, pass it its configuration lines, hand it every new\n"
           "      netmail to this system and carry out what it asks for each (keep,\n"
           "      delete, mark received). Quiet on success: the log tells what was\n"
           "      done; -v shows the plug-in's console and a summary. --wait waits for\n"
           "      another run or the tosser instead of failing.\n"
           "  cycle [--wait] [--plugin FILE] [-v]\n"
           "      One mail cycle, for cron or a timer: the tosser's toss (TossCommand),\n"
           "      run, the tosser's scan (ScanCommand), each only when the one before\n"
           "      succeeded. Quiet on success: the tosser's output goes to the log and\n"
           "      is shown only when its step fails.\n"
           "  check [--plugin FILE]\n"
           "      Read the configuration as run does and report every problem of it and\n"
           "      of the files it names (permission file, help file, file base, drives,\n"
           "      binkd's configuration) with file and line; exit status 1 when there\n"
           "      is an error.\n"
           "  index [--maxfiles FILE] [--areadat FILE] [-v] AREAS\n"
           "      Build the file index and the area data file (by default those of the\n"
           "      WexPost maxfiles and areadat lines) from AREAS, one area a line:\n"
           "      NUMBER LEVEL DOWNLOAD-PATH [DIRECTORY].\n"
           "  stats [--since DAY] [--daily] [--csv] [--html FILE] [LOG...]\n"
           "      Request mails per requester, files sent and their bytes, names not\n"
           "      found, refusals by reason, from the log (by default the LogFile; -\n"
           "      reads standard input). DAY: YYYY-MM-DD, today, yesterday, or Nd for\n"
           "      the last N days. --daily adds the totals of each day; --csv prints\n"
           "      one table (per requester, or per day) as comma-separated values;\n"
           "      --html writes a web page with a chart of each day to FILE instead.\n"
           "  post --from NAME --from-address ADDR [--to NAME] [--to-address ADDR]\n"
           "       [--subject TEXT] [--body FILE] [--reply-addr ADDRESS]\n"
           "       [--reply-to \"ADDR NAME\"]\n"
           "      Store a netmail in the area as a tosser stores an incoming one. The\n"
           "      body comes from FILE or standard input; --to defaults to wexpost,\n"
           "      --to-address to the first configured Address.\n"
           "  list\n"
           "      The area's messages, one per line.\n"
           "  show [--body] N\n"
           "      Message N in full: header, attributes, control lines, text. --body\n"
           "      prints only its text.\n"
           "\n"
           "Options:\n"
           "  -c, --config FILE  the configuration file (default: " +
           defaultConfigPath().string() +
           ")\n"
           "  -v, --verbose      run and index: tell on standard output what was done\n"
           "  -h, --help         show this text\n"
           "  -V, --version      show the version\n"
           "\n"
           "Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong usage,\n"
           "75 the area is busy (another run, or the tosser's busy file). cycle: the\n"
           "first failing step's, a failing tosser command 1.\n";
}

bool isHelp(const std::string &arg) { return arg == "-h" || arg == "--help"; }
bool isVerbose(const std::string &arg) { return arg == "-v" || arg == "--verbose"; }

// Gives main its return value, so a wrong command line is reported in the same way as a failed
// command.
int usage(std::string error) { return reportOutcome(Status::usage(std::move(error))); }

// The arguments behind the program name, taken one at a time.
class Arguments {
public:
    // The words are copied once and the vector never changes afterwards, so a reference from
    // peek() stays good after the position moves on.
    Arguments(int argc, char **argv) : args_(argv + 1, argv + argc) {}

    bool done() const { return next_ >= args_.size(); }
    // Like take(), needs done() to be false: neither checks the position.
    const std::string &peek() const { return args_[next_]; }
    std::string take() { return args_[next_++]; }

    // Matches "--name VALUE", "--name=VALUE" or "-n VALUE" at the current
    // position. error is set when the value is missing.
    bool option(std::initializer_list<const char *> names, std::string &value, std::string &error) {
        // Still refers to the option word after next_ has moved, which the "=" case below relies
        // on.
        const std::string &arg = peek();
        for (const char *name : names) {
            const std::size_t length = std::strlen(name);
            if (arg == name) {
                ++next_;
                // A missing value counts as a match, so true alone does not mean that value was
                // set: callers look at error too. The position is then at the end, where peek()
                // must not be called.
                if (done()) {
                    error = std::string(name) + " needs a value";
                    return true;
                }
                // The next word is taken whatever it looks like: "--plugin -v" makes "-v" the
                // value.
                value = take();
                return true;
            }
            // Only names longer than two characters take the "=" form, so "-c=FILE" does not
            // match. Asking for "=" right behind the name keeps "--to" from matching
            // "--to-address=2:240/1". "--subject=" is accepted and gives an empty value.
            if (length > 2 && arg.size() > length && arg.compare(0, length, name) == 0 &&
                arg[length] == '=') {
                ++next_;
                value = arg.substr(length + 1);
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::string> args_;
    std::size_t next_ = 0;
};

// Everything the command line says, collected by main and the option readers before carryOut uses
// any of it. A field whose option is not given keeps its default.
struct Invocation {
    std::string configFile = defaultConfigPath().string();
    std::string command;
    bool verbose = false;
    // Shared by run and cycle; check uses only its plugin.
    RunOptions run;
    PostOptions post;
    IndexOptions index;
    StatsOptions stats;
    std::string since;
    bool bodyOnly = false;
    // Empty until show has read its number, which is also how a second number is noticed.
    std::optional<std::uint32_t> number;
};

// Reads a decimal message number from 1 to 4294967295; signs, spaces and zero give no value.
std::optional<std::uint32_t> parseNumber(const std::string &text) {
    // At most ten digits get through, so the largest value converted is 9999999999, which fits 64
    // bits and cannot make stoull throw.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long long value = std::stoull(text);
    // The range is checked before the cast, which would otherwise turn 4294967297 into 1.
    if (value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The options of each command: each function takes the option at the
// current position when it is one of its command's, and says whether it did;
// a value it cannot use sets `error`.
bool runOption(Arguments &args, Invocation &call, std::string &error) {
    if (args.peek() == "--wait") {
        args.take();
        call.run.waiting = Waiting::Yes;
        return true;
    }
    std::string value;
    // When the value is missing, option() still returns true, so the error reaches commandOption.
    if (!args.option({"--plugin"}, value, error)) return false;
    call.run.plugin = value;
    return true;
}

bool indexOption(Arguments &args, Invocation &call, std::string &error) {
    std::string value;
    if (args.option({"--maxfiles"}, value, error)) {
        call.index.indexFile = value;
        return true;
    }
    if (args.option({"--areadat"}, value, error)) {
        call.index.areaDataFile = value;
        return true;
    }
    // The first word without a dash is the description; once it is set, another such word is
    // refused as an unknown argument.
    if (call.index.description.empty() && !args.peek().starts_with('-')) {
        call.index.description = args.take();
        return true;
    }
    return false;
}

bool statsOption(Arguments &args, Invocation &call, std::string &error) {
    if (args.option({"--since"}, call.since, error)) {
        // A missing value has its own message, which must not be replaced by the one about dates.
        if (!error.empty()) return true;
        // A relative form is resolved here, against the local day on which the command line is
        // read.
        call.stats.since = parseSince(call.since, localToday());
        if (!call.stats.since)
            error = "--since needs a date such as 2026-12-01, today, yesterday or 7d";
        return true;
    }
    std::string value;
    if (args.option({"--html"}, value, error)) {
        call.stats.html = value;
        return true;
    }
    // One branch for both flags: the word that is taken decides which of them is set.
    if (args.peek() == "--daily" || args.peek() == "--csv") {
        (args.take() == "--daily" ? call.stats.daily : call.stats.csv) = true;
        return true;
    }
    // A lone "-" is a log name meaning standard input, so it is let through before the test for a
    // dash. Several logs may be given and keep their order.
    if (args.peek() == "-" || !args.peek().starts_with('-')) {
        call.stats.logs.emplace_back(args.take());
        return true;
    }
    return false;
}

bool postOption(Arguments &args, Invocation &call, std::string &error) {
    // Ties an option's name to the string of PostOptions it fills, so a further text option needs
    // only a row in the table.
    struct Field {
        const char *name;
        std::string PostOptions::*member;
    };
    static constexpr Field kFields[] = {
        {"--from", &PostOptions::fromName},    {"--from-address", &PostOptions::fromAddress},
        {"--to", &PostOptions::toName},        {"--to-address", &PostOptions::toAddress},
        {"--subject", &PostOptions::subject},  {"--reply-addr", &PostOptions::replyAddr},
        {"--reply-to", &PostOptions::replyTo},
    };
    // The order of the rows does not matter, since option() matches whole names only.
    for (const Field &field : kFields)
        if (args.option({field.name}, call.post.*field.member, error)) return true;
    std::string value;
    // Kept out of the table because the value goes to a field that is not a plain string.
    if (!args.option({"--body"}, value, error)) return false;
    call.post.bodyFile = value;
    return true;
}

bool showOption(Arguments &args, Invocation &call, std::string &error) {
    if (args.peek() == "--body") {
        args.take();
        call.bodyOnly = true;
        return true;
    }
    // Refuses a second number and unknown options alike; commandOption then names the word.
    if (call.number || args.peek().starts_with('-')) return false;
    call.number = parseNumber(args.peek());
    // Built while the word is still the current one; taking it first would quote the next word or
    // run past the end.
    if (!call.number) error = "\"" + args.peek() + "\" is not a message number";
    args.take();
    return true;
}

using OptionReader = bool (*)(Arguments &, Invocation &, std::string &);

// A row of the command table. The name alone does not run anything: carryOut compares the same
// names again, so a new command needs a branch there as well.
struct Command {
    std::string_view name;
    OptionReader options;  // null: the command has no options of its own
};

// The commands, as the first word that is not an option names them.
constexpr Command kCommands[] = {
    {"run", runOption},     {"cycle", runOption}, {"check", runOption}, {"index", indexOption},
    {"stats", statsOption}, {"post", postOption}, {"list", nullptr},    {"show", showOption},
};

// The result points into the constant table and stays valid for the whole run; null means that no
// such command exists.
const Command *findCommand(std::string_view name) {
    for (const Command &command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

// One option of the current command; false with error set when it is not one.
bool commandOption(Arguments &args, const Command &command, Invocation &call, std::string &error) {
    // The common options are tried before the command's own, so they work on either side of the
    // command's name; a repeated -c replaces the earlier file. With a missing value the return
    // also avoids a peek() beyond the last word.
    if (args.option({"-c", "--config"}, call.configFile, error)) return error.empty();
    if (isVerbose(args.peek())) {
        args.take();
        call.verbose = true;
        return true;
    }
    if (command.options != nullptr && command.options(args, call, error)) return error.empty();
    // Reached with the word not taken, so peek() still shows what was refused.
    if (error.empty()) error = "unknown argument \"" + args.peek() + "\" for " + call.command;
    return false;
}

// Carries out the command that `call` names.
Status carryOut(Invocation call) {
    // check reports every problem of the configuration, not only the first.
    if (call.command == "check") return checkCommand(call.configFile, call.run.plugin);
    // The commands below all need a configuration that loads; a failure ends here before any of
    // them starts.
    const auto config = loadConfig(call.configFile);
    if (!config) return config.status();
    // -v may stand before or after the command, so it is collected in one place and handed on
    // here; cycle gets it through the run options.
    call.run.verbose = call.index.verbose = call.verbose;
    if (call.command == "run") return runCommand(*config, call.run);
    if (call.command == "cycle") return cycleCommand(*config, call.run);
    if (call.command == "index") return indexCommand(*config, call.index);
    if (call.command == "stats") return statsCommand(*config, call.stats);
    if (call.command == "post") return postCommand(*config, call.post);
    if (call.command == "list") return listCommand(*config);
    // Whatever no branch above names ends here, and the number is read without a test: main has
    // made sure that show has one.
    return showCommand(*config, *call.number, call.bodyOnly);
}

}  // namespace

// Reads the command line in two passes: common options up to the first other word, which is the
// command, then the rest with that command's option reader. Each turn of either loop takes at
// least one word or returns, which is what ends them. Nothing is loaded or carried out until the
// whole line has been accepted, so a mistake in the last word leaves the area untouched.
int main(int argc, char **argv) {
    Arguments args(argc, argv);
    Invocation call;
    std::string error;
    while (!args.done() && call.command.empty()) {
        const std::string &arg = args.peek();
        if (isHelp(arg)) {
            std::cout << usageText();
            return kExitOk;
        }
        if (isVerbose(arg)) {
            args.take();
            call.verbose = true;
            continue;
        }
        if (arg == "-V" || arg == "--version") {
            std::cout << "wexpost " << wexpost::kVersionNumber << "\n";
            return kExitOk;
        }
        if (args.option({"-c", "--config"}, call.configFile, error)) {
            if (!error.empty()) return usage(error);
            continue;
        }
        // The empty word is tested first because front() needs a character, and because an empty
        // command would look like none yet.
        if (arg.empty() || arg.front() == '-') return usage("unknown option \"" + arg + "\"");
        call.command = args.take();
    }
    if (call.command.empty()) return usage("no command given");
    const Command *command = findCommand(call.command);
    if (command == nullptr) return usage("unknown command \"" + call.command + "\"");
    while (!args.done()) {
        // Help wins over the command, even when words before it have been read: "wexpost run
        // --wait -h" only prints the text.
        if (isHelp(args.peek())) {
            std::cout << usageText();
            return kExitOk;
        }
        if (!commandOption(args, *command, call, error)) return usage(error);
    }
    // Checked only after the last word, since "show 5 --body" and "show --body 5" are both
    // accepted.
    if (call.command == "show" && !call.number) return usage("show needs a message number");
    if (call.command == "index" && call.index.description.empty())
        return usage("index needs the file that describes the areas");

    return reportOutcome(carryOut(call));
}
