/*
 * Passes the plug-in's lines to a HostLog through a plain function, which finds the log in a
 * shared pointer that the destructor clears.
 */
#include "plugin_log.h"

namespace wexpost::tool {
namespace {

HostLog *boundLog = nullptr;

void logLine(const char *line) {
    if (boundLog != nullptr && line != nullptr) boundLog->pluginLine(line);
}

}  // namespace

PluginLogBinding::PluginLogBinding(HostLog &log) { boundLog = &log; }

PluginLogBinding::~PluginLogBinding() { boundLog = nullptr; }

LogFunction PluginLogBinding::function() { return &logLine; }

}  // namespace wexpost::tool
