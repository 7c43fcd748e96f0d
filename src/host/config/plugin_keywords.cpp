/*
 * Looks words up in the plug-in's keyword table, passing on only those the sysop may use, and
 * anchors relative path values at a given directory.
 */
#include "host/config/plugin_keywords.h"

#include "base/system_path.h"

namespace wexpost::host {
const PluginKeyword *findSysopKeyword(std::string_view word) {
    const PluginKeyword *keyword = findPluginKeyword(word);
    return keyword != nullptr && keyword->fromSysop ? keyword : nullptr;
}

std::string resolvePluginPath(std::string_view value,
                              const std::filesystem::path &configDirectory) {
    // An empty value stays empty instead of turning into the directory itself.
    if (value.empty() || hasDrive(value) || isPathSeparator(value.front()))
        return std::string(value);
    std::string path = configDirectory.string();
    if (!path.ends_with('/')) path += '/';
    path += value;
    return path;
}

}  // namespace wexpost::host
