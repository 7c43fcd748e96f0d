/*
 * Remembers across runs which messages were handed over, as a set in memory backed by a text file.
 * load() parses the file into entries_ and notes how it ends; append() writes the messages not yet
 * in the set and only then adds them; compact() rewrites the file when enough of its lines are of
 * no more use. lines_, fileEmpty_ and needsLineFeed_ describe the file as it stands on disk, so
 * code that changes the file has to update them too.
 */
#include "host/commit/handled_record.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/files.h"
#include "base/text_lines.h"
#include "host/area/msg_format.h"
#include "host/common/fault_hook.h"

namespace wexpost::host {
namespace {

// The 64-bit FNV-1a constants. Fingerprints are stored in the record, so another value here would
// make messages already recorded look new.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::string_view kComment = "# messages handed to the plug-in: number, fingerprint\n";
constexpr std::size_t kCompactAtLeast = 256;

// Takes the hash so far, so that pieces can be chained as if they were one run of bytes. The cast
// keeps a byte of 0x80 or more from being sign-extended into the upper bits.
std::uint64_t fnv(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

// FNV-1a over the bytes without the times-read and attribute words.
std::uint64_t fnvWithoutChangingWords(std::string_view bytes) {
    // Gives an empty piece when the bytes end before `from`, so short input is hashed as far as it
    // goes. The times-read word has to lie before the attribute word, or to - from would wrap.
    auto range = [&](std::size_t from, std::size_t to) {
        return from >= bytes.size() ? std::string_view() : bytes.substr(from, to - from);
    };
    std::uint64_t hash = fnv(kFnvOffset, range(0, msg::kTimesRead));
    hash = fnv(hash, range(msg::kTimesRead + 2, msg::kAttribute));
    return fnv(hash, range(msg::kAttribute + 2, std::string_view::npos));
}

bool parseLine(std::string_view line, HandledMessage &message) {
    const char *first = line.data();
    const char *last = line.data() + line.size();
    const auto number = std::from_chars(first, last, message.number);
    // The 17 is the space and exactly 16 hex digits: "17 000000000000002a" gives number 17 and
    // fingerprint 42, while "17 2a" is refused, as is a number of 0 or one beyond 32 bits. The
    // test for the end has to come before *number.ptr is read.
    if (number.ec != std::errc() || message.number == 0 || number.ptr == last ||
        *number.ptr != ' ' || last - number.ptr != 17)
        return false;
    const auto hex = std::from_chars(number.ptr + 1, last, message.fingerprint, 16);
    return hex.ec == std::errc() && hex.ptr == last;
}

}  // namespace

std::uint64_t messageFingerprint(std::string_view bytes) { return fnvWithoutChangingWords(bytes); }

std::uint64_t headerFingerprint(std::string_view header, std::uint64_t size) {
    std::uint64_t hash = fnvWithoutChangingWords(header.substr(0, msg::kHeaderSize));
    // The size goes in as eight bytes, lowest first, whatever the machine's byte order: 0x0102 is
    // hashed as 02, 01 and six zeros.
    for (int shift = 0; shift < 64; shift += 8) {
        hash ^= (size >> shift) & 0xFF;
        hash *= kFnvPrime;
    }
    return hash;
}

std::string handledLine(const HandledMessage &message) {
    char line[32];
    char *end = std::to_chars(line, line + 11, message.number).ptr;
    *end++ = ' ';
    char hex[16];
    const char *hexEnd = std::to_chars(hex, hex + 16, message.fingerprint, 16).ptr;
    // to_chars() writes no leading zeros: 0x2a gives two digits and needs 14 zeros in front.
    const auto digits = static_cast<std::size_t>(hexEnd - hex);
    end = std::fill_n(end, 16 - digits, '0');
    end = std::copy(static_cast<const char *>(hex), hexEnd, end);
    *end++ = '\n';
    return std::string(line, end);
}

RecordText parseHandledRecord(std::string_view text) {
    RecordText record;
    record.endsWithLineFeed = text.empty() || text.back() == '\n';
    for (const TextLine &line : TextLines(text)) {
        if (line.text.empty() || line.text.front() == '#') continue;
        HandledMessage message;
        if (parseLine(line.text, message))
            record.entries.push_back(message);
        else
            record.damagedLines.push_back(line.number);
    }
    return record;
}

Result<HandledRecord> HandledRecord::load(std::filesystem::path file) {
    HandledRecord record(file);
    std::string content;
    if (const std::error_code error = readWholeFile(file, content)) {
        if (error == std::errc::no_such_file_or_directory) return record;
        return Status::failed("cannot read " + file.string(), error);
    }
    const RecordText text = parseHandledRecord(content);
    record.fileEmpty_ = content.empty();
    record.needsLineFeed_ = !text.endsWithLineFeed;
    // Counts lines, not messages: a duplicate line adds to lines_ but not to entries_, and
    // compact() takes the difference as lines to drop.
    record.lines_ = text.entries.size() + text.damagedLines.size();
    record.entries_.reserve(text.entries.size());
    record.entries_.insert(text.entries.begin(), text.entries.end());
    for (const std::size_t line : text.damagedLines)
        record.problems_.push_back(file.string() + ":" + std::to_string(line) +
                                   ": not a record of a handled message; skipped");
    return record;
}

bool HandledRecord::contains(const HandledMessage &message) const {
    return entries_.contains(message);
}

Status HandledRecord::append(std::span<const HandledMessage> messages) {
    // A new file begins with its comment line; after a torn line, the next
    // begins on a line of its own.
    std::string text(fileEmpty_ ? kComment : needsLineFeed_ ? "\n" : "");
    std::size_t added = 0;
    for (const HandledMessage &message : messages) {
        if (contains(message)) continue;
        text += handledLine(message);
        ++added;
    }
    if (added == 0) return {};
    if (!appendFd_.valid()) {
        appendFd_ = FileDescriptor(
            ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
        if (!appendFd_.valid())
            return Status::failed("cannot write " + file_.string(), lastError());
    }
    if (const std::error_code error = writeToArea(appendFd_.get(), text)) {
        // Part of the text may be in the file: the next append starts afresh.
        needsLineFeed_ = true;
        // If the text did end with its line feed, the extra one only makes an empty line, which
        // parseHandledRecord() skips.
        fileEmpty_ = false;
        return Status::failed("cannot write " + file_.string(), error);
    }
    fileEmpty_ = false;
    needsLineFeed_ = false;
    lines_ += added;
    for (const HandledMessage &message : messages) entries_.insert(message);
    return {};
}

Result<bool> HandledRecord::compact(std::span<const std::uint32_t> present,
                                    const std::filesystem::path &workDirectory, bool flush) {
    std::vector<HandledMessage> kept;
    for (const HandledMessage &entry : entries_)
        if (std::binary_search(present.begin(), present.end(), entry.number)) kept.push_back(entry);
    const std::size_t dropped = lines_ - std::min(lines_, kept.size());
    // With 300 lines of which 40 are kept, 260 go and the file is rewritten; with 1000 lines and
    // 600 kept, only 400 would go, fewer than stay, and it is left alone.
    if (dropped < kCompactAtLeast || dropped < kept.size()) return false;

    std::sort(kept.begin(), kept.end());
    std::string text(kComment);
    for (const HandledMessage &entry : kept) text += handledLine(entry);
    faultPoint();
    if (const std::error_code error = replaceFile(file_, text, flush, workDirectory))
        return Status::failed("cannot rewrite " + file_.string(), error);
    faultPoint();
    // The open descriptor still refers to the replaced file, where appended lines would be lost;
    // the next append() opens the new one.
    appendFd_ = FileDescriptor();
    entries_.clear();
    entries_.insert(kept.begin(), kept.end());
    lines_ = kept.size();
    fileEmpty_ = false;
    needsLineFeed_ = false;
    return true;
}

}  // namespace wexpost::host
