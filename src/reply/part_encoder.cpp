#include "reply/part_encoder.h"

#include <algorithm>

#include "reply/uuencode.h"

namespace wexpost {
namespace {

// Read in whole lines, so that only the last line of the data is ever short
// and no bytes are moved about in the block.
constexpr std::size_t kBlockBytes = kLineBytes * 4096;

}  // namespace

LineSource::LineSource(InputFile &file, std::uint64_t bytes)
    : file_(file), remaining_(bytes), block_(kBlockBytes) {}

void LineSource::refill() {
    if (available() > 0 || remaining_ == 0) return;
    const std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), remaining_));
    const std::size_t count = file_.read(std::as_writable_bytes(std::span(block_).first(room)));
    start_ = 0;
    end_ = count;
    // A short read is the end of the file (read retries until then), so no
    // more bytes will come than those now buffered.
    if (count < room) remaining_ = count;
}

std::span<const std::uint8_t> LineSource::nextLines(std::uint64_t lines) {
    refill();
    const std::size_t taken = static_cast<std::size_t>(
        std::min<std::uint64_t>(available(), lines * std::uint64_t{kLineBytes}));
    const std::span<const std::uint8_t> bytes(block_.data() + start_, taken);
    start_ += taken;
    remaining_ -= taken;
    return bytes;
}

void LineSource::skipLines(std::uint64_t lines) {
    std::uint64_t bytes = std::min(remaining_, lines * std::uint64_t{kLineBytes});
    const std::size_t buffered =
        static_cast<std::size_t>(std::min<std::uint64_t>(available(), bytes));
    start_ += buffered;
    remaining_ -= buffered;
    bytes -= buffered;
    if (bytes == 0) return;
    // A file that cannot be moved on ends the data, as one that cannot be read.
    remaining_ = file_.skip(bytes) ? remaining_ - bytes : 0;
}

bool LineSource::readable() {
    if (remaining_ == 0) return true;
    refill();
    return available() > 0;
}

bool LineSource::ended() {
    refill();
    return remaining_ == 0;
}

char *encodePart(LineSource &source, char *out, std::uint64_t lines) {
    while (lines > 0) {
        const auto bytes = source.nextLines(lines);
        if (bytes.empty()) break;
        out = encodeLines(bytes, out);
        lines -= (bytes.size() + kLineBytes - 1) / kLineBytes;
    }
    return out;
}

}  // namespace wexpost
