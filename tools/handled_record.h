// The record of the messages already handed to the plug-in, kept in the area
// as a small text file so that every message is handed over once, across
// runs and also when its disposition leaves it unchanged.
//
// A message is known by its number and a fingerprint of its bytes without
// the times-read and attribute words (which readers and the disposition
// change): a new message that takes the number of a deleted one is not
// mistaken for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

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

    bool contains(std::uint32_t number, std::uint64_t fingerprint) const;
    void add(std::uint32_t number, std::uint64_t fingerprint);
    // Forgets the messages that no longer exist.
    void keepOnly(const std::vector<std::uint32_t> &existing);

    // Writes the record as one step (temporary file, flushed, renamed).
    Status save() const;

    std::size_t size() const { return entries_.size(); }

private:
    explicit HandledRecord(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file_;
    std::map<std::uint32_t, std::uint64_t> entries_;
};

}  // namespace wexpost::tool
