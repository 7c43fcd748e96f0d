/*
 * Works out where the configuration and the plug-in lie, starting from the running program's own
 * place, which the link /proc/self/exe names. Paths set at build time supply the way from there,
 * and an absolute sysconfdir fixes the configuration's place outright.
 */
#include "host/config/installed_paths.h"

#include <system_error>

namespace wexpost::host {

std::filesystem::path configPathFor(const std::filesystem::path &program,
                                    const std::filesystem::path &bindir,
                                    const std::filesystem::path &sysconfdir) {
    if (sysconfdir.is_absolute()) return sysconfdir / "wexpost.conf";
    std::filesystem::path prefix = program.parent_path();
    // Goes up once for each real component of bindir: /opt/x/bin/prog with bin gives /opt/x. Empty
    // components, which a trailing slash produces, and "." stand for no directory level.
    for (auto it = bindir.begin(); it != bindir.end(); ++it)
        if (!it->empty() && *it != ".") prefix = prefix.parent_path();
    // The convention of GNU installation directories: /usr keeps its
    // configuration in /etc.
    if (prefix == "/usr") return std::filesystem::path("/etc") / "wexpost.conf";
    return prefix / sysconfdir / "wexpost.conf";
}

std::filesystem::path defaultConfigPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return WEXPOST_CONFIGURED_CONFIG;
    return configPathFor(self, WEXPOST_BINDIR, WEXPOST_SYSCONFDIR);
}

std::filesystem::path pluginToLoad(const HostConfig &config, const std::filesystem::path &given) {
    if (!given.empty()) return given;
    return !config.plugin.empty() ? config.plugin : defaultPluginPath();
}

std::filesystem::path defaultPluginPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path tells the caller that no default could be worked out.
    if (error) return {};
    return (self.parent_path() / WEXPOST_PLUGIN_FROM_BINDIR).lexically_normal();
}

}  // namespace wexpost::host
