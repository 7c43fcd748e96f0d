// The robot's refusals: fixed texts that name the request and say why.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

RequestStep replyNotFound(const RequestState &request, std::string_view path);
RequestStep replyAccessViolation(const RequestState &request, std::string_view path);
RequestStep replyLimitViolation(const RequestState &request, std::string_view path,
                                std::int32_t limit);
// The refusal of a parts list (as the request writes it) that names no parts
// of the file: the file is cut into `parts` at `partSize`, or, without a
// part size, sent whole as a file attach.
RequestStep replyBadPartList(const RequestState &request, std::string_view path,
                             std::string_view list, std::uint64_t parts,
                             std::optional<std::uint32_t> partSize);
void replyDenied(const RequestState &request);
// The refusal by the daily quota `quota` ("50000 bytes of files a day") of
// the file `path`, or, with an empty path, of the whole mail.
void replyQuotaExceeded(const RequestState &request, std::string_view path, std::string_view quota);
// The reply that ends a mail which would get more than `maxReplies` messages;
// `path` names the file that would have been too many, empty for another
// command.
void replyTooManyReplies(const RequestState &request, std::string_view path,
                         std::uint32_t maxReplies);

}  // namespace wexpost
