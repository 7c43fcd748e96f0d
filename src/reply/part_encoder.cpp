#include "reply/part_encoder.h"

#include <algorithm>
#include <cstring>

#include "reply/uuencode.h"

namespace wexpost {
namespace {

constexpr std::size_t kBlockBytes = kLineBytes * 1024;  // read ahead in whole lines

}  // namespace

LineSource::LineSource(InputFile &file, std::uint64_t bytes)
    : file_(file), remaining_(bytes), block_(kBlockBytes) {}

void LineSource::refill(std::size_t wanted) {
    // Nothing more to read: all that is left is buffered already.
    if (available() >= wanted || remaining_ == available()) return;
    if (start_ > 0) {
        std::memmove(block_.data(), block_.data() + start_, available());
        end_ -= start_;
        start_ = 0;
    }
    const std::size_t room = static_cast<std::size_t>(
        std::min<std::uint64_t>(block_.size() - end_, remaining_ - available()));
    const std::size_t count =
        file_.read(std::as_writable_bytes(std::span(block_).subspan(end_, room)));
    end_ += count;
    // A short read is the end of the file (read retries until then), so no
    // more bytes will come than those now buffered.
    if (count < room) remaining_ = available();
}

std::span<const std::uint8_t> LineSource::nextLine() {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kLineBytes, remaining_));
    refill(wanted);
    const std::size_t taken = std::min(wanted, available());
    const std::span<const std::uint8_t> line(block_.data() + start_, taken);
    start_ += taken;
    remaining_ -= taken;
    return line;
}

bool LineSource::readable() {
    if (remaining_ == 0) return true;
    refill(1);
    return available() > 0;
}

bool LineSource::ended() {
    refill(1);
    return remaining_ == 0;
}

char *encodePart(LineSource &source, char *out, std::uint64_t lines) {
    for (std::uint64_t line = 0; line < lines; ++line) {
        const auto bytes = source.nextLine();
        if (bytes.empty()) break;
        out = encodeLine(bytes, out);
    }
    return out;
}

}  // namespace wexpost
