// A get argument read as a file's name followed by a list of parts
// ("c:\pub\big.zip 3,5-7"). A name may hold blanks, so this reading is the
// second one: the command loop tries it only when the whole argument names
// no file, and keeps it only when the name before the list does.
#pragma once

#include <optional>
#include <string_view>

namespace wexpost {

struct PartsReading {
    std::string_view name;  // the text before the list, without the blanks that end it
    std::string_view list;  // the last word; blanks next to a comma belong to it
};

// The argument's last word as the list and the text before it as the name;
// blanks at the end are passed over. nullopt when no name stands before the
// last word.
std::optional<PartsReading> readNameAndParts(std::string_view argument);

}  // namespace wexpost
