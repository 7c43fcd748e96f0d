/*
 * Keeps one day's quota use in memory and in a file, the two changing together. load() takes the
 * file's ledger, or starts an empty one when there is no file, or a closed one when it cannot be
 * read or parsed. add() works on a copy, writes that under the next generation and adopts it only
 * once the write succeeded, so a failed call can be repeated with the same intents.
 */
#include "host/commit/daily_ledger.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/files.h"
#include "host/common/fault_hook.h"

namespace wexpost::host {
namespace {

// A ledger at its limit, with room for its line ends: a longer file is damaged.
constexpr std::size_t kLedgerFileLimit = (kQuotaEntryLimit + 4) * (kQuotaNameCapacity + 48);

// Adds without wrapping: a count held at its largest still refuses.
std::uint64_t sum(std::uint64_t a, std::uint64_t b) {
    // Compares before adding, as the sum itself could wrap: with a 5 below the maximum and b = 10,
    // 10 > 5 gives the maximum.
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace

DailyLedger DailyLedger::load(std::filesystem::path file, std::filesystem::path workDirectory,
                              bool flush, std::uint32_t today) {
    DailyLedger ledger(std::move(file), std::move(workDirectory), flush);
    std::string text;
    const std::error_code error = readWholeFile(ledger.file_, text, kLedgerFileLimit);
    if (error == std::errc::no_such_file_or_directory) return ledger;  // nothing counted yet
    std::optional<QuotaLedger> read;
    if (!error) read = parseQuotaLedger(text);
    if (read) {
        ledger.ledger_ = std::move(*read);
        return ledger;
    }
    ledger.note_ = ledger.file_.string() + " is damaged" + (error ? ": " + error.message() : "") +
                   ": the daily quota's day is closed, requesters under a quota are refused "
                   "until 00:00 UTC (remove the file to reopen it)";
    QuotaLedger closed;
    closed.day = today;
    closed.closed = true;
    // A failed write only lengthens the note; the closed ledger is still the one held for this
    // run.
    if (Status status = ledger.write(closed); !status.ok()) ledger.note_ += "; " + status.message();
    ledger.ledger_ = std::move(closed);
    return ledger;
}

Status DailyLedger::write(const QuotaLedger &ledger) {
    if (const std::error_code error =
            replaceFile(file_, formatQuotaLedger(ledger), flush_, workDirectory_))
        return Status::failed("cannot write " + file_.string(), error);
    return {};
}

Status DailyLedger::add(const std::vector<CommitIntent> &intents, std::uint32_t today) {
    // With the ledger at 42, intents written for 41 were added already and are not due. Charges of
    // another day still count as due here, so they advance the generation although the loop below
    // skips them.
    const bool due = std::any_of(intents.begin(), intents.end(), [&](const CommitIntent &intent) {
        return !intent.charges.empty() && intent.quotaBase == ledger_.generation;
    });
    if (!due) return {};
    QuotaLedger next = ledger_;
    if (next.day != today) {
        next.day = today;
        next.closed = false;
        next.entries.clear();
    }
    ++next.generation;
    for (const CommitIntent &intent : intents) {
        // Compared with ledger_, not with next, whose generation has already moved on.
        if (intent.quotaBase != ledger_.generation) continue;
        for (const QuotaCharge &charge : intent.charges) {
            if (charge.day != today) continue;
            QuotaUse &use = next.entries[charge.key];
            use.mails = sum(use.mails, charge.use.mails);
            use.bytes = sum(use.bytes, charge.use.bytes);
        }
    }
    // Tested after merging, so charges to names already entered never close the day by themselves.
    if (next.entries.size() > kQuotaEntryLimit) {
        // Past what a ledger may hold: nobody under a quota is served today.
        next.entries.clear();
        next.closed = true;
    }
    faultPoint();
    if (Status status = write(next); !status.ok()) return status;
    faultPoint();
    ledger_ = std::move(next);
    return {};
}

}  // namespace wexpost::host
