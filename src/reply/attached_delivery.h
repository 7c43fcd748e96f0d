// A file as one file-attach message: the delivery to a direct requester.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/input_file.h"
#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

// Sends a file-attach message whose subject is `path`, the path as the
// request names it; `file` is that file, open. Adds the file's size to
// byteTotal and refuses it (LimitViolation) when the total then exceeds
// limit; Done when sent; NotFound when the file cannot be read or its path
// does not fit the subject.
RequestStep sendFileAttached(const RequestState &request, InputFile &file, std::string_view path,
                             std::int64_t &byteTotal, std::int32_t limit);

}  // namespace wexpost
