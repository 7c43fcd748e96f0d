// The plug-in's account of the daily quota: the day's ledger as the host last
// named it (base/daily_quota.h), what this process charged since, and what
// the current request mail has used, which every reply carries as its
// charge for the host to count when the request commits.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/daily_quota.h"

namespace wexpost {

class QuotaBook {
public:
    // The host keeps the ledger at `path` ("quotaledger") and has counted in
    // it every request committed so far: it is read again when next needed,
    // and what this process charged before is in it (or was not committed).
    void useLedger(std::string path);
    // Whether a host keeps a ledger: without one no quota applies.
    bool kept() const { return !path_.empty(); }
    // True the first time it is asked: a quota that no ledger counts is
    // said once per process.
    bool firstIgnored() { return !std::exchange(ignoredNoted_, true); }

    // Today's use of `key`: the ledger's (when it is of `day`) and what this
    // process charged since.
    QuotaUse used(const QuotaKey &key, std::uint32_t day);
    // Whether no requester under a quota may be served on `day`: the ledger
    // closes the day, or cannot be read as a ledger.
    bool closed(std::uint32_t day);
    // Whether `key` is new to the day and the ledger has no room for it.
    bool full(const QuotaKey &key, std::uint32_t day);

    // A request mail under a quota begins: one mail is charged to each key,
    // and every reply from now on carries the mail's charges.
    void beginMail(std::vector<QuotaKey> keys, std::uint32_t day);
    // Adds `bytes` to each key of the current mail (or, negative, gives back
    // what a delivery that was not sent had taken).
    void chargeBytes(std::int64_t bytes);
    // The mail is over: its replies carry no charge any more.
    void endMail();

    // The control lines (each "\x01" WEXPOST_CHARGE_CONTROL ...) of the
    // current mail's charges; empty outside a mail under a quota.
    std::string chargeControl() const;

private:
    void load();

    std::string path_;
    bool loaded_ = false;
    bool damaged_ = false;
    QuotaLedger ledger_;
    std::uint32_t pendingDay_ = 0;
    std::map<QuotaKey, QuotaUse> pending_;  // charged since the ledger was read
    std::vector<QuotaKey> mailKeys_;
    QuotaUse mailUse_;
    bool ignoredNoted_ = false;
};

}  // namespace wexpost
