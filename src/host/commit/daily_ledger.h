// The daily quota ledger that `wexpost run` keeps (its text:
// base/daily_quota.h), the file kQuotaLedgerName in the area's work
// directory. The run names it to the plug-in ("WexPost quotaledger PATH")
// at its start and after each commit; the plug-in reads it and counts its
// own charges on top until it is named again.
//
// A batch's charges (the largest of each request's replies, in its commit
// marker with the ledger's generation) are added in the commit step that
// appends the record of handled messages, before the batch's last flush, so
// that both become durable together. The ledger is replaced as one file
// with the next generation; recovery adds a batch's charges only when they
// were written for the generation the ledger still has, so a batch whose
// commit was cut short after the ledger was written is not counted twice,
// and a batch discarded (no marker) never counts.
//
// Only one day is kept: the first write of a later day (UTC) drops the
// earlier one; a charge of another day than the run's is left out (its day
// is over). A ledger that cannot be read closes its day: it is written anew,
// closed, and every requester under a quota is refused until the day turns
// (failing open would hand whoever can damage the file a fresh quota; the
// sysop reopens the day by removing the file). A ledger that would grow past
// kQuotaEntryLimit closes the day too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/daily_quota.h"
#include "host/commit/commit_marker.h"
#include "host/common/status.h"

namespace wexpost::host {

class DailyLedger {
public:
    // Reads the ledger `file`; `today` (YYYYMMDD, UTC) is the day a damaged
    // one closes. Writes go through a temporary file in `workDirectory`,
    // flushed when `flush`. Never fails: note() tells what was wrong.
    static DailyLedger load(std::filesystem::path file, std::filesystem::path workDirectory,
                            bool flush, std::uint32_t today);

    // An error for the log when the ledger was damaged or could not be
    // written anew as closed; empty otherwise.
    const std::string &note() const { return note_; }
    const std::filesystem::path &file() const { return file_; }
    std::uint64_t generation() const { return ledger_.generation; }
    const QuotaLedger &ledger() const { return ledger_; }

    // Adds the charges of `intents` that were written for this generation
    // (others are counted already) and are of `today`, after moving the
    // ledger on to `today`, and writes it with the next generation. Nothing
    // to add (no intent of this generation with charges): nothing written.
    // When it fails the file is as it was and so is this object.
    Status add(const std::vector<CommitIntent> &intents, std::uint32_t today);

private:
    DailyLedger(std::filesystem::path file, std::filesystem::path workDirectory, bool flush)
        : file_(std::move(file)), workDirectory_(std::move(workDirectory)), flush_(flush) {}
    Status write(const QuotaLedger &ledger);

    std::filesystem::path file_;
    std::filesystem::path workDirectory_;
    bool flush_ = true;
    std::string note_;
    QuotaLedger ledger_;
};

}  // namespace wexpost::host
