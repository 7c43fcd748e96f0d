// Patterns with "*": whole-text patterns of the permission file, and the
// words of a search, which may stand anywhere in a text and know "?" too.
#pragma once

#include <string_view>

namespace wexpost {

// True when `pattern` matches the whole of `text`, letters compared without
// regard to case. A "*" matches any run of characters, the empty run
// included; every other character matches only itself.
bool matchesWildcard(std::string_view pattern, std::string_view text);

// True when some run of `text` matches `word`, letters compared without
// regard to case: a "*" matches any run of characters, the empty run
// included, a "?" any one character, every other character only itself. An
// empty word is found in every text.
bool holdsWord(std::string_view text, std::string_view word);

}  // namespace wexpost
