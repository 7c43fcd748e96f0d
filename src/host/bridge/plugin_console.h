// The plug-in's console: it writes its banner, a line feed for every message
// handed over and "Couldn't create message" to the standard output of the
// process. A program run from cron must keep standard output empty on
// success, so while the plug-in is loaded its output is taken away into a
// memory stream, from where the program passes it on to the log. The
// plug-in flushes its output after every message: into memory, that costs
// no system call.
#pragma once

#include <cstdio>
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
    // memory stream could be had the output goes to /dev/null and is lost.
    std::vector<std::string> take();

private:
    // Standard output as the C library's stream (the plug-in writes there),
    // replaced by a memory stream while it is captured.
    std::FILE *savedStream_ = nullptr;
    std::FILE *capture_ = nullptr;
    char *captured_ = nullptr;  // the memory stream's bytes
    std::size_t capturedSize_ = 0;
    // Without a memory stream: the descriptor standard output had, given
    // back when the console goes away.
    FileDescriptor savedDescriptor_;
};

}  // namespace wexpost::host
