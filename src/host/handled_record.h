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
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>

#include "host/status.h"

namespace wexpost::host {

inline constexpr const char *kHandledRecordName = "wexpost.handled";

// FNV-1a over the message bytes, the times-read and attribute words skipped.
std::uint64_t messageFingerprint(std::string_view bytes);

// A message as the record knows it.
struct HandledMessage {
    std::uint32_t number = 0;
    std::uint64_t fingerprint = 0;

    auto operator<=>(const HandledMessage &) const = default;
};

class HandledRecord {
public:
    // Reads the record; a missing file is an empty record. A line that is not
    // "<number> <16 hex digits>" fails, naming the file and line.
    static Result<HandledRecord> load(std::filesystem::path file);

    bool contains(const HandledMessage &message) const;
    void add(const HandledMessage &message);
    // Forgets the messages that are no longer in the area.
    void keepOnly(const std::set<HandledMessage> &present);

    // Writes the record as one step (temporary file, flushed, renamed).
    Status save() const;

    std::size_t size() const { return entries_.size(); }

private:
    explicit HandledRecord(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file_;
    std::set<HandledMessage> entries_;  // ordered by number, as the file lists them
};

}  // namespace wexpost::host
