// A file as uuencoded, numbered parts, each a message of its own: the
// delivery to a requester behind the gateway.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/input_file.h"
#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

// Sends the open file, read from where it stands, under the name at the end
// of `path` (the path as the request names it). Adds the file's size to
// byteTotal and refuses it (LimitViolation) when the total then exceeds
// limit; Done when sent; NotFound when the file gives no data although its
// size promised some.
RequestStep sendFileEncoded(const RequestState &request, InputFile &file, std::string_view path,
                            std::int64_t &byteTotal, std::int32_t limit);

}  // namespace wexpost
