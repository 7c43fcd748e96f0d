// wexpost: runs the WexPost plug-in on a FidoNet netmail area.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fido_address.h"
#include "host/exit_status.h"
#include "host/host_config.h"
#include "host/list_show.h"
#include "host/post.h"
#include "host/run.h"
#include "wexpost/version.h"

namespace {

using namespace wexpost::host;

// The default path is joined in by the compiler, so WEXPOST_DEFAULT_CONFIG has to be a string
// literal. The commands and options named here are a second copy of what kCommands and
// commandOption() accept; a change to one needs the other.
constexpr const char *kUsage =
    "Usage: wexpost [-c FILE] COMMAND [OPTIONS]\n"
    "\n"
    "Runs the WexPost plug-in (a file server by mail) on a FidoNet netmail area of\n"
    "stored messages (N.msg), beside the mailer and the tosser.\n"
    "\n"
    "Commands:\n"
    "  run [--wait] [--plugin FILE]\n"
    "      Load the plug-in, pass it its configuration lines, hand it every new\n"
    "      netmail to this system and carry out what it asks for each (keep,\n"
    "      delete, mark received); print a summary. --wait waits for another run\n"
    "      or the tosser instead of failing.\n"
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
    "  -c, --config FILE  the configuration file (default: " WEXPOST_DEFAULT_CONFIG
    ")\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version\n"
    "\n"
    "Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong usage,\n"
    "75 the area is busy (another run, or the tosser's busy file).\n";

// The commands, as the first word that is not an option names them.
constexpr std::string_view kCommands[] = {"run", "post", "list", "show"};

bool isHelp(const std::string &arg) { return arg == "-h" || arg == "--help"; }

// Returns the exit status so that main() can report a mistake and leave in one statement.
int usage(const std::string &error) {
    std::cerr << "wexpost: " << error << "\nTry 'wexpost --help'.\n";
    return kExitUsage;
}

// The arguments behind the program name, taken one at a time.
class Arguments {
public:
    Arguments(int argc, char **argv) : args_(argv + 1, argv + argc) {}

    bool done() const { return next_ >= args_.size(); }
    // peek(), take() and option() need an argument at the current position: check done() first.
    const std::string &peek() const { return args_[next_]; }
    std::string take() { return args_[next_++]; }

    // Matches "--name VALUE", "--name=VALUE" or "-n VALUE" at the current
    // position. error is set when the value is missing.
    bool option(std::initializer_list<const char *> names, std::string &value, std::string &error) {
        // The reference stays good after next_ moves on, since args_ itself is never changed. A
        // true result means only that the option was recognised; the caller has to look at `error`
        // to learn whether it got a value.
        const std::string &arg = peek();
        for (const char *name : names) {
            const std::size_t length = std::strlen(name);
            // The following argument is taken whatever it looks like: "--to --from" gives --to the
            // value "--from".
            if (arg == name) {
                ++next_;
                if (done()) {
                    error = std::string(name) + " needs a value";
                    return true;
                }
                value = take();
                return true;
            }
            // The "=" form is for long names only, so "-c=x" does not match. "--config=a.conf" has
            // "=" at index 8 and yields "a.conf"; "--config=" yields an empty value without an
            // error. "--to-address=x" is not mistaken for "--to", as "-" and not "=" follows the
            // name.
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

// What the command line asks for, filled in by main() and commandOption(). The options of all
// commands have their place here, but commandOption() sets only those of the command given.
struct Invocation {
    std::string configFile = WEXPOST_DEFAULT_CONFIG;
    std::string command;
    RunOptions run;
    PostOptions post;
    bool bodyOnly = false;
    std::optional<std::uint32_t> number;
};

std::optional<std::uint32_t> parseNumber(const std::string &text) {
    // With at most ten digits the value is no larger than 9999999999, so stoull() can neither
    // overflow nor throw.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long long value = std::stoull(text);
    // Zero is no message number, and 4294967296 is the first value that no longer fits in 32 bits.
    // Leading zeros pass: "007" is 7.
    if (value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// One option of the current command; false with error set when it is not one.
bool commandOption(Arguments &args, Invocation &call, std::string &error) {
    std::string value;
    // The configuration file may be named behind the command as well; the last one given counts.
    // Returning error.empty() relies on `error` being empty on entry, which holds because main()
    // stops at the first error.
    if (args.option({"-c", "--config"}, call.configFile, error)) return error.empty();
    if (call.command == "run") {
        if (args.peek() == "--wait") {
            args.take();
            call.run.waiting = Waiting::Yes;
            return true;
        }
        if (args.option({"--plugin"}, value, error)) {
            call.run.plugin = value;
            return error.empty();
        }
    } else if (call.command == "post") {
        // Pairs an option with the string in PostOptions that receives its value, so a further
        // text option needs only a line in the table.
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
        for (const Field &field : kFields)
            if (args.option({field.name}, call.post.*field.member, error)) return error.empty();
        // The body file goes through `value` because it is set by assignment and not through the
        // table of strings.
        if (args.option({"--body"}, value, error)) {
            call.post.bodyFile = value;
            return error.empty();
        }
    } else if (call.command == "show") {
        if (args.peek() == "--body") {
            args.take();
            call.bodyOnly = true;
            return true;
        }
        // Only the first word is taken as the number: in "show 12 13" the 13 falls through to the
        // unknown argument error. A word that begins with "-" is never tried as a number.
        if (!call.number && !args.peek().starts_with('-')) {
            call.number = parseNumber(args.peek());
            // The message is built before take(), while peek() still gives the faulty word.
            if (!call.number) error = "\"" + args.peek() + "\" is not a message number";
            args.take();
            return error.empty();
        }
    }
    // Whatever no branch has taken ends here. "list" has no branch, so it accepts nothing but the
    // configuration option.
    error = "unknown argument \"" + args.peek() + "\" for " + call.command;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    Arguments args(argc, argv);
    Invocation call;
    std::string error;
    // Options before the command: the loop ends with the first word that is not an option, and
    // what follows is left for commandOption().
    while (!args.done() && call.command.empty()) {
        const std::string &arg = args.peek();
        // Help and version are answered before the configuration is loaded, so they work without a
        // configuration file.
        if (isHelp(arg)) {
            std::cout << kUsage;
            return kExitOk;
        }
        if (arg == "-V" || arg == "--version") {
            std::cout << "wexpost " << wexpost::kVersionNumber << "\n";
            return kExitOk;
        }
        if (args.option({"-c", "--config"}, call.configFile, error)) {
            if (!error.empty()) return usage(error);
            continue;
        }
        // An empty argument is refused as well; taken as the command it would leave call.command
        // empty, and the loop would go on looking.
        if (arg.empty() || arg.front() == '-') return usage("unknown option \"" + arg + "\"");
        call.command = args.take();
    }
    if (call.command.empty()) return usage("no command given");
    // The command has to be known before the remaining arguments are read, since it decides which
    // of them are valid.
    if (std::find(std::begin(kCommands), std::end(kCommands), call.command) == std::end(kCommands))
        return usage("unknown command \"" + call.command + "\"");
    while (!args.done()) {
        if (isHelp(args.peek())) {
            std::cout << kUsage;
            return kExitOk;
        }
        if (!commandOption(args, call, error)) return usage(error);
    }
    if (call.command == "show" && !call.number) return usage("show needs a message number");

    // Loaded only when the command line is complete and valid, so wrong usage gives its own exit
    // status even if the configuration could not be read.
    const auto config = loadConfig(call.configFile);
    if (!config) {
        std::cerr << "wexpost: " << config.error() << "\n";
        return kExitFailure;
    }
    if (call.command == "run") return runCommand(*config, call.run);
    if (call.command == "post") return postCommand(*config, call.post);
    if (call.command == "list") return listCommand(*config);
    // Only "show" is left of kCommands here, and the check above has made sure that the number is
    // set.
    return showCommand(*config, *call.number, call.bodyOnly);
}
