#include "reply/file_delivery.h"

namespace wexpost {

RequestStep sendFileEncoded(const RequestState &, std::string_view, std::int64_t &,
                            std::int32_t) {
    return RequestStep::Done;
}

}  // namespace wexpost
