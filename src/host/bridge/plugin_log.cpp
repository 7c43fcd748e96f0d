#include "host/bridge/plugin_log.h"

#include "host/bridge/c_boundary.h"

namespace wexpost::host {
namespace {

HostLog *boundLog = nullptr;
int lostLines = 0;
UnansweredRequests *unansweredRequests = nullptr;

void logLine(const char *line) noexcept {
    if (boundLog == nullptr || line == nullptr) return;
    // A line that cannot be written (out of memory) is dropped and counted.
    if (!ranWithoutThrowing([&] { boundLog->pluginLine(line); })) ++lostLines;
    // Counting needs memory only for a reason not seen before; a count lost
    // to the lack of it costs the summary one number, never the run.
    if (unansweredRequests != nullptr)
        static_cast<void>(ranWithoutThrowing([&] { unansweredRequests->notePluginLine(line); }));
}

}  // namespace

PluginLogBinding::PluginLogBinding(HostLog &log) {
    boundLog = &log;
    lostLines = 0;
    unansweredRequests = &unanswered_;
}

PluginLogBinding::~PluginLogBinding() {
    boundLog = nullptr;
    unansweredRequests = nullptr;
}

LogFunction PluginLogBinding::function() { return &logLine; }

int PluginLogBinding::lost() const { return lostLines; }

const UnansweredRequests &PluginLogBinding::unanswered() const { return unanswered_; }

}  // namespace wexpost::host
