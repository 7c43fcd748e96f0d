// A count with its noun, as the robot's and the host's texts say it.
#pragma once

#include <string>
#include <string_view>

namespace wexpost {

// "1 file", "3 files": `one` for a count of 1, `many` for any other.
template <typename Count>
std::string counted(Count count, std::string_view one, std::string_view many) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? one : many;
    return text;
}

}  // namespace wexpost
