/*
 * Collects the outbound and inbound directories that a binkd configuration names, following its
 * includes depth-first. readBinkdConfig() reads the top file itself, since only its failure is an
 * error, and gives the text to a Reader, whose file() and include() then call each other. Both add
 * to the caller's BinkdConfig, so the entries of an included file land between those before and
 * after the include line. An include that cannot be read is noted in `unread`, and reading goes
 * on.
 */
#include "host/config/binkd_config.h"

#include <set>
#include <string_view>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/files.h"

namespace wexpost::host {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBlanks = " \t\r";
// The top file has depth 0, so files down to depth 8 are read, and an include line in one at depth
// 8 is refused.
constexpr int kDeepestInclude = 8;              // a loop of includes ends here at the latest
constexpr std::size_t kLargestFile = 4u << 20;  // far above any real configuration

// The words of a line up to its comment: blanks separate, double quotes
// hold a word together, a backslash takes the next character as it is.
std::vector<std::string> wordsOf(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && kBlanks.find(line[at]) != std::string_view::npos) ++at;
        // Tested only where a word begins, so a#b stays one word.
        if (at >= line.size() || line[at] == '#') break;
        std::string word;
        bool quoted = false;
        for (; at < line.size(); ++at) {
            const char c = line[at];
            // Quotes may open and close inside a word: a"b c"d gives ab cd, and "" gives an empty
            // word. A quote left open runs to the end of the line.
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\' && at + 1 < line.size()) {
                word += line[++at];
            } else if (!quoted && kBlanks.find(c) != std::string_view::npos) {
                break;
            } else {
                word += c;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

class Reader {
public:
    Reader(BinkdConfig &config, const fs::path &top) : config_(config) {
        // The top file counts as visited from the start, so an include that leads back to it is
        // not read a second time.
        visited_.insert(top.lexically_normal());
    }

    void file(const fs::path &path, const std::string &text, int depth) {
        int number = 0;
        for (std::string_view rest = text; !rest.empty();) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            // The last line may lack its newline; the whole rest is then consumed, which ends the
            // loop.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            ++number;
            const std::vector<std::string> words = wordsOf(line);
            if (words.size() < 2) continue;
            const std::string &keyword = words[0];
            if (equalsIgnoreCase(keyword, "domain")) {
                if (words.size() >= 4 && !equalsIgnoreCase(words[2], "alias-for"))
                    config_.outbounds.push_back({"domain " + words[1], fs::path(words[2]),
                                                 static_cast<std::uint16_t>(parseDecimal(words[3])),
                                                 path, number});
            } else if (equalsIgnoreCase(keyword, "inbound") ||
                       equalsIgnoreCase(keyword, "inbound-nonsecure") ||
                       equalsIgnoreCase(keyword, "temp-inbound")) {
                config_.inbounds.push_back(
                    {toLowerAscii(keyword), fs::path(words[1]), 0, path, number});
            } else if (equalsIgnoreCase(keyword, "include")) {
                include(path, fs::path(words[1]), depth);
            }
        }
    }

private:
    void include(const fs::path &from, fs::path included, int depth) {
        if (included.is_relative()) included = from.parent_path() / included;
        std::string text;
        // The depth is tested first, so a file refused for it is not marked as visited.
        // Normalizing makes dir/../a.cfg and a.cfg the same entry; symbolic links are not
        // resolved.
        if (depth >= kDeepestInclude || !visited_.insert(included.lexically_normal()).second) {
            config_.unread.push_back(included.string() + " (included again)");
            return;
        }
        if (const std::error_code failure = readWholeFile(included, text, kLargestFile)) {
            config_.unread.push_back(included.string() + " (" + failure.message() + ")");
            return;
        }
        file(included, text, depth + 1);
    }

    BinkdConfig &config_;
    std::set<fs::path> visited_;
};

}  // namespace

bool readBinkdConfig(const fs::path &file, BinkdConfig &config, std::string &error) {
    std::string text;
    if (const std::error_code failure = readWholeFile(file, text, kLargestFile)) {
        error = failure.message();
        return false;
    }
    Reader reader(config, file);
    reader.file(file, text, 0);
    return true;
}

}  // namespace wexpost::host
