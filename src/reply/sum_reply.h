// The answer to a sum command: a file's size, CRC-32 and SHA-256, with a
// line that `sha256sum -c` accepts once the requester saves it beside the
// file rebuilt from its parts. No file content is sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/input_file.h"
#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

// The line "<sha256 hex>  <name>" as sha256sum writes it, for a file named
// `name`: a name holding a backslash or a line feed is escaped the way
// sha256sum escapes it, the line then beginning with a backslash.
std::string sha256sumLine(std::string_view sha256Hex, std::string_view name);

// Reads the open file from where it stands to its end and answers with one
// reply that names `path` (the path as the request names it) and gives the
// file's sums; the checking line names the file by the name at the end of
// `path`, the name its parts carry. Adds the file's size to sumTotal first
// and refuses it (LimitViolation), reading nothing, when the total then
// exceeds limit; NotFound when the file gives other than its size in bytes;
// else Done.
RequestStep sendFileSums(const RequestState &request, InputFile &file, std::string_view path,
                         std::int64_t &sumTotal, std::int32_t limit);

}  // namespace wexpost
