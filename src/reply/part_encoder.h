// The data lines of an encoded delivery: the file read once, front to back,
// in large blocks of whole lines, and written as uuencoded lines straight
// into a part's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/input_file.h"

namespace wexpost {

// Hands out the first `bytes` bytes of an open file in lines of 45 bytes (the
// last line of the data may be shorter), reading ahead in blocks of whole
// lines. A file that ends early or fails to read ends the data there; bytes
// beyond `bytes` are never handed out.
class LineSource {
public:
    LineSource(InputFile &file, std::uint64_t bytes);

    // The bytes of up to `lines` next lines, all of them full lines but for
    // the last line of the data; empty once the data has ended. Valid until
    // the next call.
    std::span<const std::uint8_t> nextLines(std::uint64_t lines);
    // Passes over up to `lines` next lines without handing them out; what is
    // not read ahead is not read at all.
    void skipLines(std::uint64_t lines);
    // Whether the data holds anything at all: false for a file that promised
    // bytes and gives none. Reads ahead; never loses data.
    bool readable();
    // Whether the data has ended, also when the file ended before its size.
    bool ended();

private:
    std::size_t available() const { return end_ - start_; }
    void refill();

    InputFile &file_;
    std::uint64_t remaining_;  // bytes still to hand out, buffered ones included
    std::vector<std::uint8_t> block_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// Writes up to `lines` data lines from `source` at `out`, each as encodeLine
// writes it; stops early when the data ends. `out` must hold
// lines * kMaxLineChars characters. Returns the position behind the last line.
char *encodePart(LineSource &source, char *out, std::uint64_t lines);

}  // namespace wexpost
