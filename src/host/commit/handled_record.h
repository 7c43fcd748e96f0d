// The record of the messages already handed to the plug-in, kept in the area
// as a small text file so that every message is handed over once, across
// runs and also when its disposition leaves it unchanged.
//
// A message is known by its number together with a fingerprint of its bytes
// without the times-read and attribute words (which readers and the
// disposition change). The fingerprint keeps a new message that takes the
// number of a deleted one from being mistaken for it; the number keeps a
// byte-identical second request from being mistaken for the first, which
// would lose it. A message that a maintenance run renumbers is handed over
// again: a request may be answered twice, never lost.
//
// The file is a log: a comment line, then one "<number> <16 hex digits>" line
// per message, appended a batch at a time with one write. A line that is not
// one (a write torn by a crash, damage) is skipped and reported, never fatal.
// The file is rewritten, shorter, only when it holds many lines for messages
// no longer in the area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/file_descriptor.h"
#include "host/common/status.h"

namespace wexpost::host {

inline constexpr const char *kHandledRecordName = "wexpost.handled";

// FNV-1a over the message bytes, the times-read and attribute words skipped.
std::uint64_t messageFingerprint(std::string_view bytes);

// The fingerprint of a message too large to be read: its header (times-read
// and attribute words skipped) and its size in bytes. Never compared with
// messageFingerprint() of the same message, which differs.
std::uint64_t headerFingerprint(std::string_view header, std::uint64_t size);

// A message as the record knows it.
struct HandledMessage {
    std::uint32_t number = 0;
    std::uint64_t fingerprint = 0;

    auto operator<=>(const HandledMessage &) const = default;
};

struct HandledMessageHash {
    std::size_t operator()(const HandledMessage &message) const noexcept {
        return static_cast<std::size_t>(message.fingerprint ^
                                        (std::uint64_t{message.number} * 0x9E3779B97F4A7C15ull));
    }
};

// The line of one message, with its line feed: "17 000000000000002a\n".
std::string handledLine(const HandledMessage &message);

// What the text of a record file holds: the messages of its well-formed
// lines in file order, the numbers (from 1) of the lines that are not well
// formed, and whether the text ends with a line feed (an empty text does).
// Empty lines and lines beginning with '#' are neither.
struct RecordText {
    std::vector<HandledMessage> entries;
    std::vector<std::size_t> damagedLines;
    bool endsWithLineFeed = true;
};
RecordText parseHandledRecord(std::string_view text);

class HandledRecord {
public:
    // Reads the record; a missing file is an empty record, damaged lines are
    // skipped (see problems()). Fails only when the file cannot be read (a
    // FIFO or a device stands in its place, no permission): answering every
    // message again would be worse than stopping.
    static Result<HandledRecord> load(std::filesystem::path file);

    // One text per damaged line that load() skipped: "FILE:LINE: not a record
    // of a handled message; skipped".
    const std::vector<std::string> &problems() const { return problems_; }

    bool contains(const HandledMessage &message) const;
    std::size_t size() const { return entries_.size(); }

    // Appends the messages that are not yet recorded with one write (the
    // file and its comment line are created first when missing). A message
    // counts as recorded only when the write succeeded; after a failed write
    // the next one begins on a line of its own.
    Status append(std::span<const HandledMessage> messages);

    // When the file holds many lines (at least 256, and at least as many as
    // it keeps) for messages whose numbers are not in `present` (ascending),
    // and duplicate or damaged lines, rewrites it with the rest: written to a
    // fresh temporary file in `workDirectory`, flushed when `flush`, renamed
    // over the record. Whether it was rewritten.
    Result<bool> compact(std::span<const std::uint32_t> present,
                         const std::filesystem::path &workDirectory, bool flush);

private:
    explicit HandledRecord(std::filesystem::path file) : file_(std::move(file)) {}

    std::filesystem::path file_;
    std::unordered_set<HandledMessage, HandledMessageHash> entries_;
    std::vector<std::string> problems_;
    std::size_t lines_ = 0;       // record lines in the file: entries, duplicates, damaged
    bool fileEmpty_ = true;       // the file is missing or empty: no comment line yet
    bool needsLineFeed_ = false;  // the file does not end with a line feed
    FileDescriptor appendFd_;     // opened at the first append
};

}  // namespace wexpost::host
