// The plug-in's LogFunction: every line it hands over goes to the host's log.
// The function gets no context of its own, so one log at a time is bound to
// it, for as long as a PluginLogBinding lives.
#pragma once

#include "host/common/host_log.h"
#include "host/common/request_outcome.h"
#include "wexpost/host_abi.h"

namespace wexpost::host {

class PluginLogBinding {
public:
    explicit PluginLogBinding(HostLog &log);
    ~PluginLogBinding();
    PluginLogBinding(const PluginLogBinding &) = delete;
    PluginLogBinding &operator=(const PluginLogBinding &) = delete;

    // The function to hand to the plug-in. A line arriving while no log is
    // bound, or a null line, is ignored; one that cannot be written is
    // dropped and counted. It never throws.
    static LogFunction function();

    // Lines dropped since the binding began because writing them failed.
    int lost() const;

    // The request mails that the plug-in left unanswered since the binding
    // began, by the reason its log line gives.
    const UnansweredRequests &unanswered() const;

private:
    UnansweredRequests unanswered_;
};

}  // namespace wexpost::host
