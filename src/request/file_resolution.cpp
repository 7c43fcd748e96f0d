#include "request/file_resolution.h"

namespace wexpost {

RequestStep resolveRequestPath(std::string_view argument, const Permissions &,
                               std::string &filePath) {
    filePath = argument;
    return RequestStep::NotFound;
}

}  // namespace wexpost
