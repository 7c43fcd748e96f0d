// The daily quota of one request mail's requester: the permission line's
// "dailybytes=" and "dailymails=" for a direct requester, counted by its
// address; for a gateway requester the same keys of its line (else the
// gateway's "gatewaydailybytes" and "gatewaydailymails"), counted by its
// reply address, and the gateway's keywords again for all its requesters
// together. Counted only where the host keeps a ledger (core/quota_book.h);
// elsewhere the keys are ignored, with one log line per process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/daily_quota.h"
#include "core/permissions.h"
#include "core/request_state.h"

namespace wexpost {

struct MailQuota {
    struct Limit {
        QuotaKey key;
        std::int64_t bytes = -1;  // -1: no limit
        std::int64_t mails = -1;
    };
    std::vector<Limit> limits;  // empty: no quota applies to the mail
    std::uint32_t day = 0;      // the UTC day the mail counts in (YYYYMMDD)
};

// The quota of the mail's requester on `day`.
MailQuota quotaOf(const RequestState &request, const Permissions &permissions, std::uint32_t day);

// Why a mail may not be answered at all, for the reply and the log ("20
// request mails a day"); nullopt when it may, and the mail then counts as
// one answered (the book begins charging it).
std::optional<std::string> refuseMail(const MailQuota &quota);

// Why a file of `bytes` may not be sent, for the reply and the log ("50000
// bytes of files a day"); nullopt when it may.
std::optional<std::string> refuseBytes(const MailQuota &quota, std::uint64_t bytes);

}  // namespace wexpost
