// A requester's list of parts of an encoded delivery ("3", "3,5-7"): which
// parts of a file's cutting to send again. The cutting is the file's size
// and the part size (part_plan.h), so the parts listed are the very parts of
// the first delivery, numbered and cut alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reply/part_plan.h"

namespace wexpost {

struct PartRange {
    std::uint64_t first = 1;
    std::uint64_t last = 1;  // first <= last

    bool operator==(const PartRange &) const = default;
};

// Ascending, neither overlapping nor touching; never empty once read.
using PartList = std::vector<PartRange>;

// Reads a list of parts of a file cut into `parts`: part numbers and ranges
// "N-M" (N not above M) separated by commas, with blanks allowed around a
// comma. A part listed twice is sent once. nullopt when the text is anything
// else, or names a part that is 0 or above `parts`.
std::optional<PartList> readPartList(std::string_view text, std::uint64_t parts);

// The list in its shortest form: "3,5-7".
std::string formatPartList(const PartList &list);

// How many parts the list names.
std::uint64_t partCount(const PartList &list);

// Bytes of a file of `size` bytes, cut as `plan` says, that the listed parts
// carry; every part lies within the plan.
std::uint64_t listedBytes(const PartPlan &plan, std::uint64_t size, const PartList &list);

}  // namespace wexpost
