// The data lines of an encoded delivery: the file read once, front to back,
// 45 bytes a line, and written as uuencoded lines into a part's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/input_file.h"

namespace wexpost {

// Hands out the first `bytes` bytes of an open file in lines of at most 45
// bytes, reading ahead in large blocks. A file that ends early or fails to
// read ends the data there; bytes beyond `bytes` are never handed out.
class LineSource {
public:
    LineSource(InputFile &file, std::uint64_t bytes);

    // The next line's bytes; empty once the data has ended. Valid until the
    // next call.
    std::span<const std::uint8_t> nextLine();
    // Whether the data holds anything at all: false for a file that promised
    // bytes and gives none. Reads ahead; never loses data.
    bool readable();
    // Whether the data has ended, also when the file ended before its size.
    bool ended();

private:
    std::size_t available() const { return end_ - start_; }
    void refill(std::size_t wanted);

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
