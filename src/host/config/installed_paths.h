// Where this installation keeps what the program looks for by default. The
// paths follow from where the program itself lies, so that an installation
// under another prefix (cmake --install --prefix, a package) finds its own
// files, as the manual page installed with it names them.
#pragma once

#include <filesystem>

#include "host/config/host_config.h"

namespace wexpost::host {

// The default configuration file: wexpost.conf in the configuration
// directory of the installation the program belongs to: PREFIX/etc, or /etc
// for the prefix /usr (a directory configured as an absolute path stays as
// it is). The build tree counts as an installation.
std::filesystem::path defaultConfigPath();

// The same for a program at `program` (its full path), with `bindir` and
// `sysconfdir` as the installation lays them out ("bin", "etc" or "/etc").
std::filesystem::path configPathFor(const std::filesystem::path &program,
                                    const std::filesystem::path &bindir,
                                    const std::filesystem::path &sysconfdir);

// The plug-in used when the configuration names none: the one installed with
// the program, found relative to the program's own directory (the build tree
// lays the two out as an installation does). Empty when the program cannot
// tell where it is.
std::filesystem::path defaultPluginPath();

// The plug-in a command loads: the one named on its command line (`given`,
// empty for none), else the configuration's, else the installed one.
std::filesystem::path pluginToLoad(const HostConfig &config, const std::filesystem::path &given);

}  // namespace wexpost::host
