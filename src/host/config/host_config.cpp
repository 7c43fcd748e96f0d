/*
 * Turns the text of the configuration file into a HostConfig, one line at a time, and goes on past
 * a bad line so that a report can name the errors of all lines. loadConfig() reads the file and
 * calls parseConfig(), which passes on only the first error that readConfigText() collected.
 * readConfigText() feeds the lines in order to one Parser, whose line() picks a handler by
 * keyword; the handlers share the configuration being built and the current line number. Only
 * after the last line can missing() tell whether NetmailArea was absent, and then the
 * configuration is moved out of the parser.
 */
#include "host/config/host_config.h"

#include <algorithm>
#include <optional>

#include "base/ascii.h"
#include "base/fido_address.h"
#include "base/file_descriptor.h"
#include "base/files.h"
#include "base/text_lines.h"
#include "host/config/plugin_keywords.h"

namespace wexpost::host {
namespace {

// A word in double quotes, for error messages. (Built by appending: GCC 12
// warns falsely about operator+ chains on strings at -O3.)
std::string quoted(std::string_view word) {
    std::string text = "\"";
    text += word;
    text += '"';
    return text;
}

// A byte count: decimal digits, then optionally K, M or G (any case) for
// 2^10, 2^20, 2^30; nullopt for anything else or a count above 2^40.
std::optional<std::uint64_t> byteSize(std::string_view text) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (lowerAscii(text.back())) {
            case 'k':
                unit = 1ull << 10;
                break;
            case 'm':
                unit = 1ull << 20;
                break;
            case 'g':
                unit = 1ull << 30;
                break;
            default:
                break;
        }
        // A unit alone, such as "K", leaves no digits and is refused below.
        if (unit != 1) text.remove_suffix(1);
    }
    // Thirteen digits are enough for 2^40 (1099511627776) and cannot overflow the 64-bit sum
    // below.
    if (text.empty() || text.size() > 13 ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t count = 0;
    for (const char digit : text) count = count * 10 + static_cast<std::uint64_t>(digit - '0');
    // Dividing the limit, rather than multiplying the count, keeps the test itself from
    // overflowing. For 4M the limit is 2^40 / 2^20 = 1048576; 4 is below it and gives 4194304.
    if (count > (1ull << 40) / unit) return std::nullopt;
    return count * unit;
}

// The error text in maxMessageSize() names this limit as 1K, so the two must change together.
constexpr std::uint64_t kSmallestMaxMessageSize = 1024;

// What separates the words of a line.
constexpr std::string_view kBlanks = " \t\r";

// A path value: the rest of the line, one pair of double quotes around it
// removed, relative to the configuration file's directory.
std::filesystem::path pathValue(std::string_view value, const std::filesystem::path &base) {
    // The length test keeps a lone quote character from counting as both ends of a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    const std::filesystem::path path{std::string(value)};
    // A relative path is normalized after joining: ../srv under /etc becomes /srv. An absolute one
    // stays as written.
    return path.is_absolute() ? path : (base / path).lexically_normal();
}

// A command line without a shell: words separated by blanks, a word in
// double quotes taken as it stands, blanks included (no escapes); nullopt
// for a quote that is not closed or not followed by a blank.
std::optional<std::vector<std::string>> commandWords(std::string_view text) {
    std::vector<std::string> words;
    // Each round drops the blanks before the next word, so `end` counts from that word's first
    // character. The text toss "a b" c gives the three words toss, a b and c.
    while (!(text = trim(text, kBlanks)).empty()) {
        std::size_t end = 0;
        if (text.front() == '"') {
            end = text.find('"', 1);
            if (end == std::string_view::npos) return std::nullopt;
            words.emplace_back(text.substr(1, end - 1));
            ++end;
            // `end` is now just past the closing quote, where only a blank or the end of the text
            // may follow: "a"b is refused, neither split nor joined.
            if (end < text.size() && kBlanks.find(text[end]) == std::string_view::npos)
                return std::nullopt;
        } else {
            // A quote inside an unquoted word is an ordinary character, so a"b stays as it is. The
            // last word finds no blank, and min() turns npos into the text's length.
            end = std::min(text.find_first_of(kBlanks), text.size());
            words.emplace_back(text.substr(0, end));
        }
        text.remove_prefix(end);
    }
    return words;
}

// Holds the configuration built so far and what the handlers need beyond their own line. One
// Parser serves one text, because the checks for repeated settings look at what earlier lines
// stored.
class Parser {
public:
    explicit Parser(const std::filesystem::path &file) : file_(file) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(file, error);
        // A bare file name has no parent directory, which is why the file is made absolute first.
        // If that fails, the parent of the path as given has to do, and relative settings may then
        // stay relative.
        base_ = (error ? file : absolute).parent_path();
        config_.file = file;
        config_.directory = base_;
    }

    // Handles one line and returns its error, or ok for a comment, a blank line or a setting taken
    // over. The number is stored before anything else because the handlers record it as the place
    // of their setting.
    Status line(int number, std::string_view text) {
        number_ = number;
        text = trim(text, kBlanks);
        if (text.empty() || text.front() == '#' || text.front() == ';') return {};
        // Paths and words go on as C strings, which a NUL would cut unseen.
        if (text.find('\0') != std::string_view::npos) return error("the line holds a NUL byte");
        const std::size_t end = text.find_first_of(" \t");
        const std::string_view keyword = text.substr(0, end);
        const std::string_view value =
            end == std::string_view::npos ? std::string_view() : trim(text.substr(end), kBlanks);

        if (equalsIgnoreCase(keyword, "WexPost")) return pluginLine(value);
        if (equalsIgnoreCase(keyword, "Address")) return addresses(value);
        if (equalsIgnoreCase(keyword, "Drive")) return drive(value);
        ConfigLines &lines = config_.lines;
        if (equalsIgnoreCase(keyword, "NetmailArea")) {
            // Set before the value is looked at, so that a NetmailArea line with an empty value
            // brings one error and not a second one from missing().
            netmailAreaLine_ = true;
            return single(keyword, value, config_.netmailArea, lines.netmailArea);
        }
        if (equalsIgnoreCase(keyword, "LogFile"))
            return single(keyword, value, config_.logFile, lines.logFile);
        if (equalsIgnoreCase(keyword, "Plugin"))
            return single(keyword, value, config_.plugin, lines.plugin);
        if (equalsIgnoreCase(keyword, "BusyFile"))
            return single(keyword, value, config_.busyFile, lines.busyFile);
        if (equalsIgnoreCase(keyword, "Outbound"))
            return single(keyword, value, config_.outbound, lines.outbound);
        if (equalsIgnoreCase(keyword, "BinkdConfig"))
            return single(keyword, value, config_.binkdConfig, lines.binkdConfig);
        if (equalsIgnoreCase(keyword, "TossCommand"))
            return command(keyword, value, config_.tossCommand, lines.tossCommand);
        if (equalsIgnoreCase(keyword, "ScanCommand"))
            return command(keyword, value, config_.scanCommand, lines.scanCommand);
        if (equalsIgnoreCase(keyword, "Flush")) return flush(value);
        if (equalsIgnoreCase(keyword, "MaxMessageSize")) return maxMessageSize(value);
        return error("unknown keyword " + quoted(keyword));
    }

    // The error of a setting that no line gave; empty when there is none.
    std::string missing() const {
        // A NetmailArea line that could not be read has its own error.
        return config_.netmailArea.empty() && !netmailAreaLine_ ? "no NetmailArea line"
                                                                : std::string();
    }

    // A mutable reference, so that readConfigText() can move the result out; the parser is of no
    // further use after that.
    HostConfig &config() { return config_; }

private:
    // The line's error, without its place: readConfigText() adds file and line.
    static Status error(const std::string &text) { return Status::failed(text); }

    // A target that is not empty marks the setting as given, so the first value stays in force
    // when a second line is refused. A line that fails leaves `target` and `line` untouched, and a
    // later correct line can still fill them.
    Status single(std::string_view keyword, std::string_view value, std::filesystem::path &target,
                  int &line) {
        if (value.empty()) return error(std::string(keyword) + " needs a path");
        if (!target.empty()) return error(std::string(keyword) + " is given twice");
        target = pathValue(value, base_);
        line = number_;
        return {};
    }

    Status command(std::string_view keyword, std::string_view value,
                   std::vector<std::string> &target, int &line) {
        if (!target.empty()) return error(std::string(keyword) + " is given twice");
        auto words = commandWords(value);
        if (!words)
            return error(std::string(keyword) +
                         ": a word in double quotes must end with its quote");
        // The first word is the program to run, so "" in its place is refused; empty arguments
        // behind it are kept.
        if (words->empty() || words->front().empty())
            return error(std::string(keyword) +
                         " needs a program and its arguments, such as: crashmail SETTINGS "
                         "/etc/crashmail/crashmail.prefs TOSS");
        target = std::move(*words);
        line = number_;
        return {};
    }

    Status flush(std::string_view value) {
        if (equalsIgnoreCase(value, "on"))
            config_.flush = true;
        else if (equalsIgnoreCase(value, "off"))
            config_.flush = false;
        else
            return error("Flush needs on or off");
        return {};
    }

    Status maxMessageSize(std::string_view value) {
        const auto size = byteSize(value);
        // byteSize() has already refused malformed text and sizes above 2^40; the lower bound is
        // tested here, so 1K passes and 1023 does not.
        if (!size || *size < kSmallestMaxMessageSize)
            return error("MaxMessageSize needs a size such as 4M (at least 1K)");
        config_.maxMessageSize = *size;
        return {};
    }

    Status addresses(std::string_view value) {
        // The zero test keeps the number of the first line when further Address lines add to the
        // list.
        if (config_.lines.address == 0) config_.lines.address = number_;
        const auto words = splitWords(value, kBlanks);
        if (words.empty()) return error("Address needs an address such as 2:240/1");
        for (std::string_view word : words) {
            const auto address = parseAddress(word);
            if (!address) return error(quoted(word) + " is not an address");
            // Addresses are added as they are read: those before a bad word stay in the list,
            // those behind it are not looked at.
            config_.addresses.push_back(*address);
        }
        return {};
    }

    Status drive(std::string_view value) {
        const std::size_t end = value.find_first_of(" \t");
        std::string_view letter = value.substr(0, end);
        if (letter.size() == 2 && letter[1] == ':') letter.remove_suffix(1);
        const std::string_view directory =
            end == std::string_view::npos ? std::string_view() : trim(value.substr(end), kBlanks);
        // NUL stands for a missing letter or one of several characters; it lies below 'a', so the
        // range test refuses it too. Lower case makes C: and c the same drive.
        const char c = letter.size() == 1 ? lowerAscii(letter[0]) : '\0';
        if (c < 'a' || c > 'z' || directory.empty())
            return error("Drive needs a drive letter and a directory, such as: Drive c /srv/files");
        if (config_.drives.root(c) != nullptr)
            return error(std::string("drive ") + c + " is mapped twice");
        // The semicolon test below needs the resolved path, because the configuration's own
        // directory can bring a semicolon in.
        std::filesystem::path mapped = pathValue(directory, base_);
        // The plug-in takes the table in its text form, where ';' separates.
        if (mapped.string().find(';') != std::string::npos)
            return error("a drive directory cannot hold a semicolon");
        config_.drives.add(c, std::move(mapped));
        // Recorded only once the drive is in the table, so that a refused line leaves no number
        // without a drive.
        config_.lines.drives.push_back(number_);
        return {};
    }

    Status pluginLine(std::string_view value) {
        const auto words = splitWords(value, kBlanks);
        if (words.empty()) return error("WexPost needs a keyword of the plug-in");
        // The first word has this fixed spelling, whatever letter case the file uses.
        std::vector<std::string> line{"WexPost"};
        for (std::string_view word : words) line.emplace_back(word);
        // The plug-in would read a relative path from whatever directory the
        // program runs in (from cron: /), never from the configuration's.
        const PluginKeyword *known = findPluginKeyword(words.front());
        // line[1] is the plug-in's keyword and line[2] its first value, the one word resolved
        // here. A keyword that is not found goes through unchanged, as does one without a value.
        if (known != nullptr && known->value == PluginValue::File && line.size() > 2)
            line[2] = resolvePluginPath(line[2], base_);
        config_.pluginLines.push_back(std::move(line));
        config_.lines.pluginLines.push_back(number_);
        return {};
    }

    std::filesystem::path file_;
    std::filesystem::path base_;
    HostConfig config_;
    int number_ = 0;
    bool netmailAreaLine_ = false;
};

}  // namespace

std::string ConfigError::formatted() const {
    // Built by appending: GCC 12 at -O3 warns wrongly of an overlap in
    // `":" + std::to_string(line)`.
    std::string formatted = file.string();
    if (line > 0) {
        formatted += ':';
        formatted += std::to_string(line);
    }
    formatted += ": ";
    formatted += text;
    return formatted;
}

ConfigReading readConfigText(std::string_view text, const std::filesystem::path &file) {
    Parser parser(file);
    ConfigReading reading;
    for (const TextLine &line : TextLines(text)) {
        const int number = static_cast<int>(line.number);
        if (Status status = parser.line(number, line.text); !status.ok())
            reading.errors.push_back({file, number, status.message()});
    }
    if (std::string missing = parser.missing(); !missing.empty())
        reading.errors.push_back({file, 0, std::move(missing)});
    reading.config = std::move(parser.config());
    return reading;
}

Result<HostConfig> parseConfig(std::string_view text, const std::filesystem::path &file) {
    ConfigReading reading = readConfigText(text, file);
    if (!reading.errors.empty()) return Status::failed(reading.errors.front().formatted());
    // A return does not move a member of a local by itself; without std::move the whole
    // configuration would be copied.
    return std::move(reading.config);
}

Result<HostConfig> loadConfig(const std::filesystem::path &file) {
    std::string text;
    // This form of failed() keeps the error code in cause(), so a caller can tell a file that does
    // not exist from other failures.
    if (const std::error_code error = readWholeFile(file, text))
        return Status::failed("cannot read the configuration " + file.string(), error);
    return parseConfig(text, file);
}

}  // namespace wexpost::host
