// The plug-in's configuration keywords as the host knows them: what value
// each one takes. The host resolves the relative paths among the values, and
// `wexpost check` judges the values, by this table; a new keyword of the
// plug-in is one more row of it.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace wexpost::host {

enum class PluginValue {
    File,     // a path of the robot's (c:\wexpost\wexpost.prm or a POSIX path)
    Address,  // a FidoNet address, zone:net/node.point
    Number,   // a decimal number
    None,     // a flag: a value behind it is ignored
};

struct PluginKeyword {
    std::string_view name;  // as the manual spells it; matched in any case
    PluginValue value;
    std::string_view what;  // what the value is, for messages: "the permission file"
};

// Every keyword the host knows, in the manual's order.
std::span<const PluginKeyword> pluginKeywords();

// The row of a keyword, in any case; null for a keyword the host does not know.
const PluginKeyword *findPluginKeyword(std::string_view word);

// A path value as the plug-in is to get it: a relative POSIX path (no drive
// letter, no leading "/" or "\") counts from `configDirectory`; a path with
// a drive (mapped by the Drive lines) or an absolute one stays as it is.
std::string resolvePluginPath(std::string_view value, const std::filesystem::path &configDirectory);

}  // namespace wexpost::host
