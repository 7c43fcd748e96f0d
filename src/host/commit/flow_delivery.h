// The flow lines of committed requests: added to the outbound's flow files
// once the requests' replies are in the area, one busy flag and one flush
// per flow file and batch. Each line's flow file follows from its node and
// flavour in the configured outbound, never from a path found on disk, and a
// line is added only while its file is still the one the plug-in attached
// (flow_line.h); any other is logged with the error mark and dropped. What
// cannot be added now (the mailer holds the node's busy flag, the outbound
// fails, no outbound is configured) waits in the work directory,
//
//   AREA/.wexpost/flow/<batch>.<16 hex digits>
//
// one file per flow file, one flow line (formatFlowLine()) a line; every run
// tries these again. A batch notes each flow file it is done with in its
// staging directory ("flowed.<16 hex digits>", made while the busy flag is
// held), so that the completion of an interrupted batch adds nothing twice,
// even when the mailer has sent and removed the lines since.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/commit/commit_marker.h"
#include "host/common/host_log.h"
#include "host/common/status.h"

namespace wexpost::host {

class FlowDelivery {
public:
    // `workDirectory` is AREA/.wexpost; `outbound` where the lines go (none:
    // they wait); `flush` as the run's Flush setting.
    FlowDelivery(std::filesystem::path workDirectory, Outbound outbound, HostLog &log, bool flush);

    // Adds the flow lines of a batch's intents, or keeps them for a later
    // run. Fails only when neither could be done: the batch's marker stays,
    // and the next run completes it.
    Status deliver(const std::filesystem::path &batchDirectory, std::string_view batch,
                   const std::vector<CommitIntent> &intents);

    // Tries again what earlier deliveries kept; what still cannot be added
    // stays kept.
    void retryKept();

    // Lines added to flow files, and flow files whose lines wait for a later run.
    std::size_t added() const { return added_; }
    std::size_t waiting() const { return waiting_; }

private:
    // Those of `lines` whose files are still the ones attached; the others
    // are logged and dropped.
    std::vector<FlowLine> stillAttached(const std::vector<FlowLine> &lines,
                                        const std::string &flowFile);
    Status keep(const std::string &name, const std::vector<FlowLine> &lines);
    // Tries again one file of waiting lines.
    void retryKept(const std::filesystem::path &file);

    std::filesystem::path directory_;  // AREA/.wexpost/flow
    std::filesystem::path work_;
    Outbound outbound_;
    HostLog &log_;
    bool flush_;
    std::size_t added_ = 0;
    std::size_t waiting_ = 0;
};

}  // namespace wexpost::host
