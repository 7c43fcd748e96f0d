// A file as uuencoded, numbered parts, each a message of its own: the
// delivery to a requester behind the gateway.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/input_file.h"
#include "core/request_state.h"
#include "core/steps.h"
#include "reply/part_list.h"

namespace wexpost {

// Sends the open file, read from where it stands, under the name at the end
// of `path` (the path as the request names it). Adds the file's size to
// byteTotal and refuses it (LimitViolation) when the total then exceeds
// limit; Done when sent; NotFound when the file gives no data although its
// size promised some.
RequestStep sendFileEncoded(const RequestState &request, InputFile &file, std::string_view path,
                            std::int64_t &byteTotal, std::int32_t limit);

// Sends only the listed parts of the file (each within the file's plan),
// numbered, cut and named as sendFileEncoded sends them, so that they
// complete that delivery. Adds the bytes of the file that they carry to
// byteTotal and refuses them when the total then exceeds limit; otherwise as
// sendFileEncoded.
RequestStep sendPartsEncoded(const RequestState &request, InputFile &file, std::string_view path,
                             std::int64_t &byteTotal, std::int32_t limit, const PartList &parts);

}  // namespace wexpost
