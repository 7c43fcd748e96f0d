#include "request/file_resolution.h"

namespace wexpost {

RequestStep checkPathLists(std::string &, std::string_view, std::string_view) {
    return RequestStep::AccessViolation;
}

}  // namespace wexpost
