// The size command: the size of the parts that uuencoded files are cut into.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "host/settings.h"
#include "host/text.h"
#include "request/command_loop.h"

namespace wexpost {

CommandState setPartSize(std::string_view argument) {
    const std::string lower = toLowerAscii(argument);

    // The last test that holds wins, wherever the letters stand: "m" before
    // "k" before "b". An "m" asks for the default size.
    std::int64_t factor = 1;
    if (lower.find('k') != std::string::npos) factor = 1024;
    if (lower.find('m') != std::string::npos) factor = 0;

    // Clamped before multiplying so the product cannot overflow; anything this
    // large ends up at the maximum either way.
    constexpr std::int64_t kBound = std::int64_t{1} << 40;
    const std::int64_t number = std::clamp(parseDecimal(lower), -kBound, kBound);
    const std::int64_t size = number * factor;

    std::uint32_t &partSize = settings().partSize;
    if (size == 0) {
        partSize = kDefaultPartSize;
    } else if (size < 0 || size > std::int64_t{kMaxPartSize}) {
        partSize = kMaxPartSize;  // a negative size counts as above the maximum
    } else {
        partSize = static_cast<std::uint32_t>(size);
    }
    return CommandState::NextLine;
}

}  // namespace wexpost
