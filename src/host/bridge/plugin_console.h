// The plug-in's console: it writes its banner, a line feed for every message
// handed over and "Couldn't create message" to the standard output of the
// process. A program run from cron must keep standard output empty on
// success, so while the plug-in is loaded its output is taken away into a
// memory file, from where the program passes it on to the log.
#pragma once

#include <string>
#include <vector>

#include "base/file_descriptor.h"

namespace wexpost::host {

class PluginConsole {
public:
    enum class Output {
        Shown,     // standard output stays where it is (wexpost run --verbose)
        Captured,  // standard output goes into the console until it goes away
    };

    explicit PluginConsole(Output output);
    ~PluginConsole();
    PluginConsole(const PluginConsole &) = delete;
    PluginConsole &operator=(const PluginConsole &) = delete;

    // The lines written since the last call, blank ones left out, without
    // their line ends; always empty while the output is shown. Where no
    // memory file could be had the output goes to /dev/null and is lost.
    std::vector<std::string> take();

private:
    FileDescriptor saved_;    // the standard output to give back; invalid when shown
    FileDescriptor capture_;  // the memory file; invalid when shown or lost
};

}  // namespace wexpost::host
