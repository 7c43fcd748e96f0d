// The commit protocol of `wexpost run`: a request and its replies become
// visible together or not at all, across crashes, and the disk is flushed
// once per batch of requests, never once per message. docs/robustness.md
// tells the protocol step by step and why it holds.
//
// The requests of a batch have their replies staged (staging.h). Committing
// the batch: its commit marker written, one flush of the area's file system
// (staged replies and marker durable), then the replies of the requests
// moved into the area in order under fresh numbers; then each moved reply
// checked to be still there as it was moved (one that another program wrote
// over or removed is written again under a new number), and for each
// request in order, if it is the same message still, its disposition
// carried out (the moves and the check come in runs of requests whose
// replies make up at most 16 MiB); then one append to the record of handled
// messages, one more flush, and the batch's staging
// directory removed. The flow lines of the batch's requests (attached files
// sent by the mailer) are added after the moves, before the record
// (flow_delivery.h). The daily quota charges of the batch's replies are
// added to the ledger right after the record (daily_ledger.h). recover() finishes, at the start of
// a run, what a run that died left: a batch with its marker is completed, one without is discarded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/file_descriptor.h"
#include "host/area/netmail_area.h"
#include "host/commit/commit_marker.h"
#include "host/commit/daily_ledger.h"
#include "host/commit/flow_delivery.h"
#include "host/commit/handled_record.h"
#include "host/commit/staging.h"
#include "host/common/host_log.h"
#include "host/common/status.h"
#include "host/config/host_config.h"

namespace wexpost::host {

struct CommitOptions {
    bool flush = true;  // syncfs() before the moves and after the record
    // A longer request is not the one answered.
    std::size_t maxMessageSize = kDefaultMaxMessageSize;
    std::size_t batchRequests = 256;
    std::uint64_t batchBytes = 64ull * 1024 * 1024;
    Outbound outbound;              // where the flow lines of attached files go, if anywhere
    DailyLedger *ledger = nullptr;  // where the daily quota is counted; null: nowhere
    // How long the check of moved replies waits after the moves: a tosser
    // that writes into the area without a busy file may have found a number
    // free just before a reply took it, and opens it a moment later. 0: a
    // busy file keeps the tosser out; a reply whose bytes the batch did not
    // keep (beyond kKeptBytes) is then not read back before its move, and
    // could not be written again if another program overwrote it.
    std::chrono::milliseconds settle{0};
};

// What the commits of a run carried out.
struct CommitCounts {
    int requests = 0;  // messages the plug-in took as requests (a disposition other than 0)
    int answered = 0;  // requests with at least one reply
    std::size_t replies = 0;
    int recovered = 0;  // requests an earlier run had committed in intent, completed now
    int discarded = 0;  // batches of earlier runs without a marker, discarded
};

class Committer {
public:
    Committer(NetmailArea &area, StagingArea &staging, HandledRecord &record, HostLog &log,
              CommitOptions options);

    // Completes or discards what earlier runs left staged. A failure stops
    // the run: what is left is tried again by the next one.
    Status recover();

    // A request handed over, its replies (`bytes` in all) staged in the
    // current batch.
    void add(const CommitIntent &intent, std::uint64_t bytes);
    // A message to record with the batch without handing it over (it is too
    // large to read, and logged once).
    void record(const HandledMessage &message);
    // The batch holds as many requests or staged bytes as one flush covers.
    bool full() const;
    // Commits the batch. On failure what was not done stays staged with its
    // marker, for the next run's recover(); without a marker, it is removed.
    Status commit();

    // Adds the flow lines that earlier commits had to leave for later.
    void retryFlowLines() { flows_.retryKept(); }

    const CommitCounts &counts() const { return counts_; }
    const FlowDelivery &flows() const { return flows_; }

private:
    Status flush();
    // A reply moved into the area, and what tells it from a file another
    // program wrote over it (commit.cpp).
    struct MovedReply;
    // The moved replies not checked yet, and their bytes.
    struct Kept {
        std::vector<MovedReply> replies;
        std::size_t bytes = 0;
        // Time to check them: their bytes, or their number, as many as are
        // kept at most (kKeptBytes, kKeptReplies).
        bool full() const;
    };
    // Moves the replies of a batch's requests into the area, in order, then
    // checks them and carries out each request's disposition; `done` hears
    // of each request then, with the count of its replies moved. The check
    // comes once after the moves of as many requests as the kept bytes allow,
    // before those requests' dispositions.
    // Whether the moves are those of a batch committed now, or of one that a
    // run killed in its commit left, which may be partly done.
    enum class Moves { OfThisRun, Recovered };
    Status complete(const std::string &batch, const std::vector<CommitIntent> &intents, Moves moves,
                    const std::function<void(const CommitIntent &, std::size_t)> &done);
    // Moves a request's staged replies of a batch, where present, into the
    // area in order; `moved` counts them, `kept` gains them. Recovering, each
    // is first checked not to be moved already (the link fallback) or cut
    // short.
    Status moveReplies(const std::string &batch, const CommitIntent &intent, Moves moves,
                       std::size_t &moved, Kept &kept);
    // Makes sure each kept reply is still in the area as it was moved (after
    // waiting CommitOptions::settle), and lets them go: one that another
    // program (a tosser that writes without a busy file) wrote over or
    // removed is written again under a new number; the file that took its
    // number is left alone.
    Status keepMoved(const std::string &batch, Kept &kept);
    // Whether the reply's number in the area still holds it.
    bool stillThere(const MovedReply &reply) const;
    // Whether all of a request's replies are staged still and some is cut
    // short: the request must be answered again.
    bool cutShort(const std::string &batch, const CommitIntent &intent) const;
    // Carries out the disposition, if the request is still the same message.
    void carryOut(const CommitIntent &intent);
    void count(const CommitIntent &intent, std::size_t moved);
    Status recoverBatch(const std::string &batch);
    // Moves a reply's file into the area under the next free number, logs
    // it (`header`: its stored header, else "?"), and adds `entry` to `kept`
    // for the check. A failure is area_.place()'s, nothing done.
    Status moveIntoArea(const std::filesystem::path &path, MovedReply entry,
                        std::string_view header, std::size_t &moved, Kept &kept);
    // Moves one reply of this run's batch, as staging kept it, without
    // reading it back; false when it was not kept.
    std::optional<Status> moveKept(const std::string &batch, const HandledMessage &request,
                                   std::uint32_t reply, std::size_t &moved, Kept &kept);
    // Removes a batch's staged files once they are done with (committed, or
    // never to be); one that cannot be removed is logged, and the next run's
    // recovery finds it done or unmarked and removes it.
    void removeBatch(const std::string &batch);
    // Adds the daily quota charges of committed requests to the ledger, if any.
    Status addCharges(const std::vector<CommitIntent> &intents);

    NetmailArea &area_;
    StagingArea &staging_;
    HandledRecord &record_;
    HostLog &log_;
    CommitOptions options_;
    FileDescriptor areaFd_;  // for syncfs()
    std::vector<CommitIntent> batch_;
    std::vector<HandledMessage> recordOnly_;
    std::uint64_t batchBytes_ = 0;
    StagedReplies staged_;  // of the batch being committed, as staging kept them
    CommitCounts counts_;
    FlowDelivery flows_;
};

}  // namespace wexpost::host
