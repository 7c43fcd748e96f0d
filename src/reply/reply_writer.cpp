#include "reply/reply_writer.h"

namespace wexpost {

void WriteReply(const RequestState &, std::string_view, std::string_view, std::uint32_t) {}

}  // namespace wexpost
