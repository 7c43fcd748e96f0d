// How a file is cut into the parts of an encoded delivery, known from its
// size and the part size before the first part is written.
//
// A part ends after the data line that brings its running count (see
// lineWeight) to the part size or above. The empty line and "end" always
// close the part that holds the last data line, so the last part carries data
// (an empty file aside) and the parts announced are the parts sent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wexpost {

struct PartPlan {
    std::uint64_t dataLines = 0;     // lines of data, the empty line not counted
    std::uint64_t linesPerPart = 1;  // data lines of every part but the last
    std::uint64_t parts = 1;         // the announced total: at least 1
};

// The cutting of a file of `size` bytes into parts of at most `partSize`
// (a part size of 0 counts as 1).
PartPlan planParts(std::uint64_t size, std::uint32_t partSize);

// Bytes of text (its NUL included) that hold any one part of the plan: the
// marker, a begin line with a base name of `baseNameLength` characters, the
// data lines, the empty line and the closing with the version string.
std::size_t partTextCapacity(const PartPlan &plan, std::size_t baseNameLength);

}  // namespace wexpost
