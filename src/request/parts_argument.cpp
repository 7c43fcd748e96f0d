#include "request/parts_argument.h"

namespace wexpost {

std::optional<PartsReading> readNameAndParts(std::string_view argument) {
    constexpr char kBlank = ' ';  // the one separator of a command line
    std::string_view text = argument;
    while (!text.empty() && text.back() == kBlank) text.remove_suffix(1);

    // Back from the end to the first run of blanks with no comma beside it.
    std::size_t at = text.size();
    while (at > 0) {
        if (text[at - 1] != kBlank) {
            --at;
            continue;
        }
        std::size_t runStart = at - 1;
        while (runStart > 0 && text[runStart - 1] == kBlank) --runStart;
        const bool besideComma = text[at] == ',' || (runStart > 0 && text[runStart - 1] == ',');
        if (!besideComma) {
            if (runStart == 0) return std::nullopt;
            return PartsReading{text.substr(0, runStart), text.substr(at)};
        }
        at = runStart;
    }
    return std::nullopt;
}

}  // namespace wexpost
