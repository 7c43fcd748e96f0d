// A file as one file-attach message: the delivery to a direct requester.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/input_file.h"
#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

// Whether the host delivers attached files by flow lines of its own (it sets
// WEXPOST_OUTBOUND for the plug-in when it does): then the file's path may be
// of any length and hold blanks; else the tosser reads it from the subject,
// where it must fit 71 characters without a blank or a comma.
bool hostWritesFlowLines();

// Why a file cannot be attached, or empty when it can: `spelled` is its
// mapped absolute path, `flowLines` whether the host writes flow lines. The
// requester receives the file under its base name, which FidoNet carries
// only when it is not empty, is at most 71 characters long and holds no
// blank, comma or control character.
std::string attachRefusal(std::string_view spelled, bool flowLines);

// Sends a file-attach message for `path`, the path as the request names it;
// `file` is that file, open, and `spelled` its mapped absolute path (as
// the file was opened through, links kept). The subject is the path when it fits; else it is
// the file's base name and the path follows in the control line WEXPOST_ATTACH_CONTROL
// (host_abi.h). Adds the file's size to byteTotal and refuses it (LimitViolation) when the total
// then exceeds limit; Done when sent; NotFound when the file cannot be read
// or cannot be attached (logged with the reason: attachRefusal of `spelled`,
// with flow lines when the host writes them).
RequestStep sendFileAttached(const RequestState &request, InputFile &file, std::string_view path,
                             std::string_view spelled, std::int64_t &byteTotal, std::int32_t limit);

}  // namespace wexpost
