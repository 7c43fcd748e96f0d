// The one spelling of a system path that the read and noread lists are
// compared with, and that is then tested and sent.
#pragma once

#include <string>
#include <string_view>

namespace wexpost {

// True for "\" and "/", which separate path components alike.
bool isPathSeparator(char c);

// `path` with its components joined by "\": empty and "." components
// dropped, every ".." removing itself and the component before it, never
// climbing above the drive ("x:") or the leading separator. Examples:
// "c:/pub/../secret/./x.zip" -> "c:\secret\x.zip", "\..\a" -> "\a".
std::string canonicalPath(std::string_view path);

}  // namespace wexpost
