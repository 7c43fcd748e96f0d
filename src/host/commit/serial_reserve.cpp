/*
 * Reserves MSGID serials in blocks and records the first serial beyond a block in the state file
 * before the block is given out, so a run that stops midway wastes serials instead of repeating
 * them. load() chooses the start; reserve() and used() then work on next_ and, through write(), on
 * end_, and the serials from next_ up to end_ are the ones left. Order is tested with
 * serialFollows() because serials wrap.
 */
#include "host/commit/serial_reserve.h"

#include <algorithm>
#include <charconv>

#include "base/files.h"
#include "base/serial_number.h"
#include "base/text_lines.h"
#include "host/common/fault_hook.h"

namespace wexpost::host {
namespace {

constexpr std::string_view kComment = "# MSGID serials: the first one no run has reserved\n";

}  // namespace

// Padded to eight digits, as parseSerialState() refuses another length: 0x2a becomes "0000002a".
std::string formatSerial(std::uint32_t serial) {
    char digits[8];
    const char *digitsEnd = std::to_chars(digits, digits + 8, serial, 16).ptr;
    std::string text(8 - static_cast<std::size_t>(digitsEnd - digits), '0');
    text.append(static_cast<const char *>(digits), digitsEnd);
    return text;
}

std::string serialStateText(std::uint32_t end) {
    return std::string(kComment) + formatSerial(end) + "\n";
}

std::optional<std::uint32_t> parseSerialState(std::string_view text) {
    // The first line that is neither empty nor a comment decides; what follows it is not looked
    // at.
    for (const TextLine &read : TextLines(text)) {
        const std::string_view line = read.text;
        if (line.empty() || line.front() == '#') continue;
        std::uint32_t serial = 0;
        const auto [last, error] =
            std::from_chars(line.data(), line.data() + line.size(), serial, 16);
        if (line.size() != 8 || error != std::errc() || last != line.data() + line.size() ||
            serial == 0)
            return std::nullopt;
        return serial;
    }
    return std::nullopt;
}

SerialReserve SerialReserve::load(std::filesystem::path file, std::uint32_t now,
                                  std::filesystem::path workDirectory, bool flush,
                                  const SerialRestart &restart) {
    SerialReserve reserve(std::move(file), std::move(workDirectory), flush);
    const std::uint32_t clock = now == 0 ? 1 : now;
    std::string content;
    const std::error_code error = readWholeFile(reserve.file_, content, 4096);
    const std::optional<std::uint32_t> stored = error ? std::nullopt : parseSerialState(content);
    if (stored) {
        // Takes whichever is ahead in serial order: with the clock at 1000, a stored 1200 is used,
        // while a stored 900 gives way to 1000.
        reserve.next_ = serialFollows(*stored, clock) ? *stored : clock;
        reserve.end_ = reserve.next_;
        return reserve;
    }
    // Lost: serials the file had reserved may be on replies still in the
    // area, and may lie ahead of the clock.
    std::uint32_t start = restart ? restart(clock) : clock;
    // A start that the callback places behind the clock is not used.
    if (start != clock && !serialFollows(start, clock)) start = clock;
    const std::string from = ": MSGID serials start at " + formatSerial(start) +
                             ", after the clock and the serials of the robot's replies in the area";
    if (error == std::errc::no_such_file_or_directory)
        reserve.restartNote_ = LogNote{false, reserve.file_.string() + " not found" + from};
    else if (error)
        reserve.restartNote_ =
            LogNote{true, "cannot read " + reserve.file_.string() + ": " + error.message() + from};
    else
        reserve.restartNote_ = LogNote{true, reserve.file_.string() + " is damaged" + from};
    reserve.next_ = start;
    reserve.end_ = start;
    return reserve;
}

Status SerialReserve::write(std::uint32_t end) {
    faultPoint();
    if (const std::error_code error =
            replaceFile(file_, serialStateText(end), flush_, workDirectory_))
        return Status::failed("cannot write " + file_.string(), error);
    faultPoint();
    // Set only once the file is replaced, so a failed write leaves end_ at its earlier value.
    end_ = end;
    return {};
}

Result<std::optional<SerialBlock>> SerialReserve::reserve(std::uint32_t count) {
    const std::uint32_t left = serialsFrom(next_, end_);
    if (reserved_ && left >= count) return std::optional<SerialBlock>();
    // Counted from next_, so serials left over from an earlier block become part of the new one.
    // Reserving twice the count, or kSerialBlock if that is more, spares a write for requests that
    // still fit.
    const std::uint32_t end = serialAdvance(next_, std::max(2 * count, kSerialBlock));
    if (Status status = write(end); !status.ok()) return status;
    reserved_ = true;
    return std::optional<SerialBlock>(SerialBlock{next_, serialsFrom(next_, end_)});
}

// With next_ at 100 and end_ at 200, used(50) changes nothing, used(150) moves next_ to 151
// without a write, and used(250) first writes an end beyond 251. A failed write leaves next_ where
// it was.
Status SerialReserve::used(std::uint32_t serial) {
    if (serial == 0) return {};
    const std::uint32_t after = serialAfter(serial);
    if (!serialFollows(after, next_)) return {};  // behind what is known used
    if (serialFollows(after, end_)) {
        // Beyond the reservation: reserved before the reply can be seen.
        if (Status status = write(serialAdvance(after, kSerialBlock)); !status.ok()) return status;
    }
    next_ = after;
    return {};
}

}  // namespace wexpost::host
