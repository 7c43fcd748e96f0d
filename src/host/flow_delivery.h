// The flow lines of committed requests: added to the outbound's flow files
// once the requests' replies are in the area, one busy flag and one flush
// per flow file and batch. What cannot be added now (the mailer holds the
// node's busy flag, the outbound fails) waits in the work directory,
//
//   AREA/.wexpost/flow/<batch>.<16 hex digits>
//
// one file per flow file: its path on the first line, then the lines to add;
// every run tries these again. A batch notes each flow file it is done with
// in its staging directory ("flowed.<16 hex digits>", made while the busy
// flag is held), so that the completion of an interrupted batch adds
// nothing twice, even when the mailer has sent and removed the lines since.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/commit_marker.h"
#include "host/host_log.h"
#include "host/status.h"

namespace wexpost::host {

class FlowDelivery {
public:
    // `workDirectory` is AREA/.wexpost; `flush` as the run's Flush setting.
    FlowDelivery(std::filesystem::path workDirectory, HostLog &log, bool flush);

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
    Status keep(const std::string &name, const std::string &flowFile,
                const std::vector<std::string> &lines);

    std::filesystem::path directory_;  // AREA/.wexpost/flow
    std::filesystem::path work_;
    HostLog &log_;
    bool flush_;
    std::size_t added_ = 0;
    std::size_t waiting_ = 0;
};

}  // namespace wexpost::host
