// The plug-in's configuration keywords as the configuration file gives them
// (the table is base/plugin_keywords.h, the plug-in's own): the host resolves
// the relative paths among their values, and `wexpost check` judges them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/plugin_keywords.h"

namespace wexpost::host {

// The sysop's keyword of that name, in any case; null for one the plug-in
// does not know or that only the host itself passes (msgidbase).
const PluginKeyword *findSysopKeyword(std::string_view word);

// A path value as the plug-in is to get it: a relative POSIX path (no drive
// letter, no leading "/" or "\") counts from `configDirectory`; a path with
// a drive (mapped by the Drive lines) or an absolute one stays as it is.
std::string resolvePluginPath(std::string_view value, const std::filesystem::path &configDirectory);

}  // namespace wexpost::host
