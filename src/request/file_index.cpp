#include "request/file_resolution.h"

namespace wexpost {

std::optional<std::uint16_t> lookupFileIndex(std::string_view) { return std::nullopt; }

}  // namespace wexpost
