// A netmail area: a directory of stored messages named "<n>.msg" (decimal,
// lower case, no leading zeros), which a tosser reads as soon as a name
// appears. 1.msg may hold the tosser's high-water mark: messages numbered at
// or below it are never exported again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/status.h"

namespace wexpost::host {

// The number of a message file name, or 0 when the name is not one
// ("9.MSG", "0002.msg", "x.msg" and numbers above 2^31 are not).
std::uint32_t messageNumberOf(std::string_view fileName);

class NetmailArea {
public:
    explicit NetmailArea(std::filesystem::path directory) : directory_(std::move(directory)) {}

    const std::filesystem::path &directory() const { return directory_; }
    std::filesystem::path messagePath(std::uint32_t number) const;

    // The numbers of the stored messages, ascending.
    Result<std::vector<std::uint32_t>> messageNumbers() const;

    // The bytes of one message file.
    Result<std::string> read(std::uint32_t number) const;

    // The number a new message gets: max(2, highest + 1, high-water + 1).
    Result<std::uint32_t> nextNumber() const;

    // Stores a new message without ever overwriting one or showing a reader
    // half a file: written under a temporary name that does not end in
    // ".msg", flushed, linked to the next free number (an existing name moves
    // on to the number after it), and the temporary name removed. Its number.
    // Only the first store scans the area for the next number; later ones go
    // on from the number after the last stored.
    Result<std::uint32_t> store(std::string_view bytes) const;

    // Deletes a message.
    Status remove(std::uint32_t number) const;

    // Overwrites the attribute word in the stored header, in place, flushed.
    Status writeAttribute(std::uint32_t number, std::uint16_t attribute) const;

private:
    std::filesystem::path directory_;
    // The number after the last one stored; 0 until the first store. A cache
    // of what a scan would find, so kept even by const stores.
    mutable std::uint32_t nextFree_ = 0;
};

}  // namespace wexpost::host
