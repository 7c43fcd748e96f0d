// The record of the messages already handed to the plug-in, kept in the area
// as a small text file so that every message is handed over once, across
// runs and also when its disposition leaves it unchanged.
//
// A message is known by a fingerprint of its bytes without the times-read
// and attribute words (which readers and the disposition change), not by its
// number: a new message that takes the number of a deleted one is not
// mistaken for it, and a message that a maintenance run renumbers is still
// known. The file lists the number beside each fingerprint for people.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "outcome.h"

namespace wexpost::tool {

inline constexpr const char *kHandledRecordName = "wexpost.handled";

// FNV-1a over the message bytes, the times-read and attribute words skipped.
std::uint64_t messageFingerprint(std::string_view bytes);

class HandledRecord {
public:
    // Reads the record; a missing file is an empty record. A line that is not
    // "<number> <16 hex digits>" fails, naming the file and line.
    static Outcome<HandledRecord> load(std::filesystem::path file);

    bool contains(std::uint64_t fingerprint) const;
    void add(std::uint32_t number, std::uint64_t fingerprint);
    // Forgets the messages that are no longer in the area.
    void keepOnly(const std::set<std::uint64_t> &present);

    // Writes the record as one step (temporary file, flushed, renamed).
    Status save() const;

    std::size_t size() const { return entries_.size(); }

private:
    explicit HandledRecord(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file_;
    std::map<std::uint64_t, std::uint32_t> entries_;  // fingerprint, number
};

}  // namespace wexpost::tool
