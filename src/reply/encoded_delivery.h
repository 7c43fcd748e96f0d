// A file as uuencoded, numbered parts, each a message of its own: the
// delivery to a requester behind the gateway.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

// Adds the file's size to byteTotal and refuses it (LimitViolation) when the
// total then exceeds limit; Done when sent; NotFound when the file cannot be
// opened or read.
RequestStep sendFileEncoded(const RequestState &request, std::string_view path,
                            std::int64_t &byteTotal, std::int32_t limit);

}  // namespace wexpost
