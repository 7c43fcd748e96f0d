// The daily quota: what a requester was sent today (UTC), as the host keeps
// it in its ledger file and as the plug-in reads it and tags its replies.
// The one definition of both texts, the ledger and the charge a reply
// carries, for both programs.
//
// The ledger (the file kQuotaLedgerName in the area's work directory):
//
//   wexpost quota
//   day 20261217
//   generation 42
//   closed                      (optional: every requester under a quota is refused today)
//   d 2:240/5.0 3 1048576       (a direct requester: mails, bytes)
//   g 2:240/1.0 7 2000000       (a gateway in total)
//   r user@example.com 2 50000  (a gateway requester's reply address)
//   end
//
// Entries sorted by kind and name, each once; nothing else, nothing more.
// The generation counts the host's commits that changed the ledger: a
// batch's charges apply once, to the generation they were written for.
//
// A charge (the value of the control line WEXPOST_CHARGE_CONTROL of
// host_abi.h): "20261217 r user@example.com 1 50000", what the request mail
// has used of one key so far, counted in that day. The host keeps, per
// request and key, the largest charge its replies carry.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wexpost {

inline constexpr const char *kQuotaLedgerName = "wexpost.quota";

// Characters of a key's name: a longer reply address is cut (addresses that
// share the start then share a quota, never escape one).
inline constexpr std::size_t kQuotaNameCapacity = 100;
// Entries the plug-in lets a ledger grow to: a requester new to a ledger that
// holds as many is refused for the day.
inline constexpr std::size_t kQuotaEntryCapacity = 10000;
// Entries a ledger may hold at all: the capacity and what one batch of
// requests can add beyond it. A longer ledger is damaged.
inline constexpr std::size_t kQuotaEntryLimit = kQuotaEntryCapacity + 2048;

enum class QuotaKind : char {
    Direct = 'd',        // a direct requester, by its address
    Gateway = 'g',       // all requesters of a gateway, by the gateway's address
    ReplyAddress = 'r',  // a gateway requester, by its reply address
};

struct QuotaKey {
    QuotaKind kind = QuotaKind::Direct;
    std::string name;  // as quotaName() gives it

    auto operator<=>(const QuotaKey &) const = default;
};

struct QuotaUse {
    std::uint64_t mails = 0;  // request mails answered
    std::uint64_t bytes = 0;  // bytes of files sent

    bool operator==(const QuotaUse &) const = default;
};

// The UTC day of a time as a number YYYYMMDD.
std::uint32_t quotaDay(std::time_t time);

// A key's name from an address: lower case, each character that is not
// printable ASCII or is a blank turned into '?', cut at kQuotaNameCapacity.
std::string quotaName(std::string_view address);

struct QuotaLedger {
    std::uint32_t day = 0;  // YYYYMMDD (UTC); 0: none yet
    std::uint64_t generation = 0;
    bool closed = false;
    std::map<QuotaKey, QuotaUse> entries;

    bool operator==(const QuotaLedger &) const = default;
};

std::string formatQuotaLedger(const QuotaLedger &ledger);

// The ledger of a text exactly as formatQuotaLedger() writes it (a valid day,
// entries sorted, names as quotaName() gives them, at most kQuotaEntryLimit);
// nullopt for anything else.
std::optional<QuotaLedger> parseQuotaLedger(std::string_view text);

struct QuotaCharge {
    std::uint32_t day = 0;
    QuotaKey key;
    QuotaUse use;

    bool operator==(const QuotaCharge &) const = default;
};

std::string formatQuotaCharge(const QuotaCharge &charge);

// A charge exactly as formatQuotaCharge() writes it; nullopt otherwise.
std::optional<QuotaCharge> parseQuotaCharge(std::string_view text);

}  // namespace wexpost
