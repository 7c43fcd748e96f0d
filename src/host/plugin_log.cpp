#include "host/plugin_log.h"

#include "host/c_boundary.h"

namespace wexpost::host {
namespace {

HostLog *boundLog = nullptr;
int lostLines = 0;

void logLine(const char *line) noexcept {
    if (boundLog == nullptr || line == nullptr) return;
    // A line that cannot be written (out of memory) is dropped and counted.
    if (!completes([&] { boundLog->pluginLine(line); })) ++lostLines;
}

}  // namespace

PluginLogBinding::PluginLogBinding(HostLog &log) {
    boundLog = &log;
    lostLines = 0;
}

PluginLogBinding::~PluginLogBinding() { boundLog = nullptr; }

LogFunction PluginLogBinding::function() { return &logLine; }

int PluginLogBinding::lost() const { return lostLines; }

}  // namespace wexpost::host
