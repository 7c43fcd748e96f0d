#include "reply/fixed_replies.h"

namespace wexpost {

RequestStep replyNotFound(const RequestState &, std::string_view) { return RequestStep::Done; }
RequestStep replyAccessViolation(const RequestState &, std::string_view) {
    return RequestStep::Done;
}
RequestStep replyLimitViolation(const RequestState &, std::string_view, std::int32_t) {
    return RequestStep::Done;
}
void replyDenied(const RequestState &) {}

}  // namespace wexpost
