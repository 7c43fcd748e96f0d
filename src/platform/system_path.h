// The system's own paths ("c:\pub\a.zip"): their separators, their drive,
// and the one canonical spelling of each.
#pragma once

#include <string>
#include <string_view>

namespace wexpost::platform {

// True for "\" and "/", which separate path components alike.
bool isPathSeparator(char c);

// True when the path begins with a drive: a letter and a colon.
bool hasDrive(std::string_view path);

// `path` with its components joined by "\": empty and "." components
// dropped, every ".." removing itself and the component before it, never
// climbing above the drive ("x:") or the leading separator. Examples:
// "c:/pub/../secret/./x.zip" -> "c:\secret\x.zip", "\..\a" -> "\a".
std::string canonicalPath(std::string_view path);

}  // namespace wexpost::platform
