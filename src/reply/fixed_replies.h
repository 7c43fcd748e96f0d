// The robot's answers that carry no file.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/request_state.h"
#include "request/permissions.h"
#include "request/steps.h"

namespace wexpost {

RequestStep replyNotFound(const RequestState &request, std::string_view path);
RequestStep replyAccessViolation(const RequestState &request, std::string_view path);
RequestStep replyLimitViolation(const RequestState &request, std::string_view path,
                                std::int32_t limit);
void replyDenied(const RequestState &request);
// The help file's text; no reply when it cannot be read.
CommandState replyHelp(const RequestState &request);
CommandState replyStatus(const RequestState &request, const Permissions &permissions);

// The name of a file-area level as the status reply shows it.
std::string_view levelName(std::int32_t level);

}  // namespace wexpost
