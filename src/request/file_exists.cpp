#include "request/file_resolution.h"

namespace wexpost {

RequestStep testFileExists(std::string_view) { return RequestStep::NotFound; }

}  // namespace wexpost
