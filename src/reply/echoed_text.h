// What a reply repeats of a request (the path asked for, a file's name, the
// requester's name) carries no control character: a reader that splits lines
// at LF, or takes a line that begins with ^A for a control line, would
// otherwise see lines that the requester wrote. Each byte 0x00 to 0x1F and
// 0x7F becomes kControlReplacement, one for one, so a text keeps its length
// (and the buffers sized for it stay right); CR and LF are no exception.
#pragma once

#include <string>
#include <string_view>

namespace wexpost {

inline constexpr char kControlReplacement = '?';

// The text as a reply may repeat it.
std::string echoedText(std::string_view text);

}  // namespace wexpost
