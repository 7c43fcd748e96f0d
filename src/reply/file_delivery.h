// Sending one requested file: uuencoded parts through the gateway, or one
// file-attach message to a direct requester.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/request_state.h"
#include "request/steps.h"

namespace wexpost {

// Both add the file's size to byteTotal and refuse it (LimitViolation) when
// the total then exceeds limit; Done when sent; NotFound when the file cannot
// be opened or read (or, for an attach, its path does not fit the subject).
RequestStep sendFileEncoded(const RequestState &request, std::string_view path,
                            std::int64_t &byteTotal, std::int32_t limit);
RequestStep sendFileAttached(const RequestState &request, std::string_view path,
                             std::int64_t &byteTotal, std::int32_t limit);

}  // namespace wexpost
