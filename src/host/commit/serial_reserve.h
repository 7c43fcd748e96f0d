// The MSGID serials of this system's replies, unique across runs, processes
// and restarts. A small state file in the area, beside the record of handled
// messages, holds the first serial that no run has reserved yet; it is read
// and written only under the area lock. Before the plug-in answers a request
// the run makes sure that a block of serials enough for the request's
// replies is reserved: written, and flushed, before any serial of it is
// used. A crash after that wastes the rest of the block, never reuses a
// serial of it. The next run starts behind the reservation, or at the clock
// when that is later. The run hands the block to the plug-in with the
// configuration line "WexPost msgidbase HEX COUNT".
//
// The file: a comment line, then the serial as 8 hexadecimal digits. A
// missing or damaged file restarts the serials after the highest one that
// the robot's replies in the area carry (reply_serials.h), and never below
// the clock, with a line in the log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/host_log.h"
#include "host/common/status.h"

namespace wexpost::host {

inline constexpr const char *kSerialStateName = "wexpost.msgid";

// Serials reserved at least at a time: a reservation costs a flush.
inline constexpr std::uint32_t kSerialBlock = 1024;

// A serial as MSGIDs print it: 8 lower-case hexadecimal digits.
std::string formatSerial(std::uint32_t serial);

// The state file's text for `end`, the first serial not reserved.
std::string serialStateText(std::uint32_t end);

// The serial of a state file's text: the first line that is not a comment
// (beginning with '#') or empty must be 8 hexadecimal digits, not 0;
// nullopt otherwise.
std::optional<std::uint32_t> parseSerialState(std::string_view text);

// Serials handed to the plug-in: `count` of them from `first` on.
struct SerialBlock {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// Where the serials restart when the state file is lost, given the clock's
// seconds (never 0): the first serial after every one already issued, the
// clock or one ahead of it.
using SerialRestart = std::function<std::uint32_t(std::uint32_t clock)>;

class SerialReserve {
public:
    // Reads the state file; the serials start at the one it holds, or at
    // `now` (the clock's seconds) when that follows it. Replacing the file
    // writes a temporary file in `workDirectory` (on the area's file system)
    // and flushes it when `flush`. Never fails: a file that is missing,
    // cannot be read or is damaged starts from what `restart` gives (called
    // only then), or from `now` without it, and restartNote() says so.
    static SerialReserve load(std::filesystem::path file, std::uint32_t now,
                              std::filesystem::path workDirectory, bool flush,
                              const SerialRestart &restart = {});

    // The line for the log when the serials restart because the file is
    // missing (info) or damaged (error); none otherwise.
    const std::optional<LogNote> &restartNote() const { return restartNote_; }

    // Makes sure at least `count` (below 2^30) serials from the next unused
    // one on are reserved; when fewer are, reserves twice `count`, and at
    // least kSerialBlock, from the next unused one on and writes the file
    // before returning: a new reservation (a flush) comes only after as many
    // serials were used as one request may need, however large that is. The block to hand the
    // plug-in when a reservation was made (the first call always makes one);
    // nullopt when the plug-in's block still holds `count`.
    Result<std::optional<SerialBlock>> reserve(std::uint32_t count);

    // A serial that a reply of the plug-in carries: the serials up to it are
    // used. One beyond the reservation (a plug-in that ran past its block)
    // is reserved now, before the reply can become visible.
    Status used(std::uint32_t serial);

    std::uint32_t nextUnused() const { return next_; }
    std::uint32_t reservedEnd() const { return end_; }

private:
    SerialReserve(std::filesystem::path file, std::filesystem::path workDirectory, bool flush)
        : file_(std::move(file)), workDirectory_(std::move(workDirectory)), flush_(flush) {}
    Status write(std::uint32_t end);

    std::filesystem::path file_;
    std::filesystem::path workDirectory_;
    bool flush_ = true;
    std::optional<LogNote> restartNote_;
    std::uint32_t next_ = 1;  // the first serial not known to be used
    std::uint32_t end_ = 1;   // the first serial not reserved
    bool reserved_ = false;   // this run has reserved a block
};

}  // namespace wexpost::host
