// The robot's refusals: fixed texts that name the request and say why.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

RequestStep replyNotFound(const RequestState &request, std::string_view path);
RequestStep replyAccessViolation(const RequestState &request, std::string_view path);
RequestStep replyLimitViolation(const RequestState &request, std::string_view path,
                                std::int32_t limit);
void replyDenied(const RequestState &request);
// The reply that ends a mail which would get more than `maxReplies` messages;
// `path` names the file that would have been too many, empty for another
// command.
void replyTooManyReplies(const RequestState &request, std::string_view path,
                         std::uint32_t maxReplies);

}  // namespace wexpost
