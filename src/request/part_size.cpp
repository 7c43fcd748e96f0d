#include "request/part_size.h"

#include <cstdint>
#include <string_view>

#include "base/ascii.h"
#include "base/decimal.h"
#include "core/settings.h"
#include "request/byte_count.h"

namespace wexpost {

CommandState setPartSize(std::string_view argument) {
    // The letters count in any case. An "m" gives the factor 0 here, and so
    // the default size.
    const std::int64_t size = byteCount(toLowerAscii(argument), 0);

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
