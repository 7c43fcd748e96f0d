// Whole-text patterns of the permission file.
#pragma once

#include <string_view>

namespace wexpost {

// True when `pattern` matches the whole of `text`, letters compared without
// regard to case. A "*" matches any run of characters, the empty run
// included; every other character matches only itself.
bool matchesWildcard(std::string_view pattern, std::string_view text);

}  // namespace wexpost
