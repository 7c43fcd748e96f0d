// The system's own paths ("c:\pub\a.zip"): their separators, their drive,
// the one canonical spelling of each, and the name at their end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wexpost {

// The longest path the robot keeps, in characters: its path fields and the
// paths it builds for a file hold no more.
inline constexpr std::size_t kPathCapacity = 255;

// True for "\" and "/", which separate path components alike.
bool isPathSeparator(char c);

// True when the path begins with a drive: a letter and a colon.
bool hasDrive(std::string_view path);

// `path` with its components joined by "\": empty and "." components
// dropped, every ".." removing itself and the component before it, never
// climbing above the drive ("x:") or the leading separator. Examples:
// "c:/pub/../secret/./x.zip" -> "c:\secret\x.zip", "\..\a" -> "\a".
std::string canonicalPath(std::string_view path);

// The part of a path behind its last "\", "/" or drive colon; the whole path
// when it holds none of them.
std::string_view baseName(std::string_view path);

}  // namespace wexpost
