// The status reply: the requester's rights as the permission file gives them.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/permissions.h"
#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

// Sends the read and noread lists, the file-area level and the byte limit.
// NextLine.
CommandState replyStatus(const RequestState &request, const Permissions &permissions);

// The name of a file-area level as the status reply shows it.
std::string_view levelName(std::int32_t level);

}  // namespace wexpost
