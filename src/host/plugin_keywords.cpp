/*
 * Keeps the table of plug-in keywords, looks words up in it and makes relative path values
 * absolute to the configuration directory. The span and the row pointers handed out refer to the
 * constant table itself, so they stay valid throughout the program.
 */
#include "host/plugin_keywords.h"

#include "base/ascii.h"
#include "base/system_path.h"

namespace wexpost::host {
namespace {

// The lookup ignores case and takes the first match, so two names must differ in more than case.
constexpr PluginKeyword kKeywords[] = {
    {"Permission", PluginValue::File, "the permission file"},
    {"help", PluginValue::File, "the help file"},
    {"maxfiles", PluginValue::File, "the file index"},
    {"areadat", PluginValue::File, "the area data file"},
    {"gateway", PluginValue::Address, "the gateway's address"},
    {"debug", PluginValue::None, "the debug flag"},
    {"KillOrig", PluginValue::None, "the flag that deletes requests"},
    {"KillAnswer", PluginValue::None, "the flag that marks replies kill-when-sent"},
};

}  // namespace

std::span<const PluginKeyword> pluginKeywords() { return kKeywords; }

const PluginKeyword *findPluginKeyword(std::string_view word) {
    for (const PluginKeyword &keyword : kKeywords)
        if (equalsIgnoreCase(word, keyword.name)) return &keyword;
    return nullptr;
}

std::string resolvePluginPath(std::string_view value,
                              const std::filesystem::path &configDirectory) {
    // The empty test must come first, as front() needs a character; an empty value also stays
    // empty instead of turning into the directory.
    if (value.empty() || hasDrive(value) || isPathSeparator(value.front()))
        return std::string(value);
    std::string path = configDirectory.string();
    // From "/etc/wexpost", with or without a final slash, "help.txt" becomes
    // "/etc/wexpost/help.txt".
    if (!path.ends_with('/')) path += '/';
    path += value;
    return path;
}

}  // namespace wexpost::host
