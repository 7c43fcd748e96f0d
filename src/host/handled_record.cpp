/*
 * Keeps the set of messages already handed over, as one text line each on disk. load() parses the
 * whole file or fails; contains(), add() and keepOnly() work on the set in memory, so a change
 * lasts beyond the run only once save() has been called. The fingerprint function needs no record
 * and also serves flow delivery for naming files.
 */
#include "host/handled_record.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "base/file_descriptor.h"
#include "base/files.h"
#include "host/msg_format.h"

namespace wexpost::host {

std::uint64_t messageFingerprint(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The four bytes are left out by position and take no part in the multiplication either,
        // so changing them leaves the result as it was.
        if (i == msg::kTimesRead || i == msg::kTimesRead + 1 || i == msg::kAttribute ||
            i == msg::kAttribute + 1)
            continue;
        // The cast matters where char is signed: a byte above 127 would otherwise be extended and
        // flip the upper bits of the hash.
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

Result<HandledRecord> HandledRecord::load(std::filesystem::path file) {
    HandledRecord record(file);
    std::string content;
    if (const std::error_code error = readWholeFile(file, content)) {
        if (error == std::errc::no_such_file_or_directory) return record;
        return Status::failed("cannot read " + file.string(), error);
    }
    std::string_view rest(content);
    for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a newline is still parsed; it uses up the rest of the text.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;

        std::uint32_t number = 0;
        std::uint64_t fingerprint = 0;
        const char *first = line.data();
        const char *last = line.data() + line.size();
        auto parsed = std::from_chars(first, last, number);
        // In "7 00000000000000ff" the number ends before the space and 17 characters remain: the
        // space and 16 digits. Zero and numbers beyond 32 bits are refused.
        bool good = parsed.ec == std::errc() && number > 0 && parsed.ptr < last &&
                    *parsed.ptr == ' ' && last - parsed.ptr == 17;
        if (good) {
            const auto hex = std::from_chars(parsed.ptr + 1, last, fingerprint, 16);
            // Parsing has to reach the end of the line, so a stray character among the digits is
            // refused.
            good = hex.ec == std::errc() && hex.ptr == last;
        }
        if (!good)
            return Result<HandledRecord>::failure(file.string() + ":" + std::to_string(lineNumber) +
                                                  ": not a record of a handled message");
        record.entries_.insert({number, fingerprint});
    }
    return record;
}

bool HandledRecord::contains(const HandledMessage &message) const {
    return entries_.contains(message);
}

void HandledRecord::add(const HandledMessage &message) { entries_.insert(message); }

void HandledRecord::keepOnly(const std::set<HandledMessage> &present) {
    std::erase_if(entries_, [&](const HandledMessage &entry) { return !present.contains(entry); });
}

Status HandledRecord::save() const {
    std::string content = "# messages handed to the plug-in: number, fingerprint\n";
    for (const auto &[number, fingerprint] : entries_) {
        char line[48];
        // The longest line takes 28 characters: ten digits, a space, 16 digits and the newline.
        std::snprintf(line, sizeof line, "%" PRIu32 " %016" PRIx64 "\n", number, fingerprint);
        content += line;
    }
    if (const std::error_code error = replaceFile(file_, content))
        return Status::failed("cannot write " + file_.string(), error);
    return {};
}

}  // namespace wexpost::host
