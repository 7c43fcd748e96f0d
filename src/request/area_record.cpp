#include "request/file_resolution.h"

namespace wexpost {

std::optional<std::string> lookupAreaRecord(std::uint16_t, std::int32_t, RequestStep &code) {
    code = RequestStep::NotFound;
    return std::nullopt;
}

}  // namespace wexpost
