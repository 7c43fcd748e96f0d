/*
 * Turns a requester's limits into a list of ledger keys, then tests that list twice: once for the
 * mail as a whole and once for a file's size. The caller builds the quota first and passes the
 * same one to both checks, so they share its keys and day. The running totals live in the
 * settings' quota book, which refuseBytes reads but does not charge.
 */
#include "request/mail_quota.h"

#include "base/fido_address.h"
#include "core/log.h"
#include "core/settings.h"

namespace wexpost {
namespace {

std::string perDay(std::int64_t count, const char *what) {
    return std::to_string(count) + " " + what + " a day";
}

// Said once per process: the sysop set a quota that this host does not count.
void noteIgnored() {
    if (!settings().quota.firstIgnored()) return;
    logLine(
        "!WexPost - the host keeps no daily quota ledger: dailybytes=, dailymails= and the "
        "gateway's daily quota are ignored\n");
}

}  // namespace

MailQuota quotaOf(const RequestState &request, const Permissions &permissions, std::uint32_t day) {
    MailQuota quota;
    quota.day = day;
    const Settings &config = settings();
    const auto add = [&](QuotaKind kind, std::string_view address, std::int64_t bytes,
                         std::int64_t mails) {
        // Zero is a real limit: with mails at 0, the first mail is already refused, since 0 used
        // >= 0.
        if (bytes >= 0 || mails >= 0)
            quota.limits.push_back({{kind, quotaName(address)}, bytes, mails});
    };
    if (request.requesterKind == RequesterKind::Direct) {
        if (const MessageHeader *header = request.message ? request.message->header : nullptr) {
            const NetAddress origin = header->origin;  // a copy: the field is packed
            add(QuotaKind::Direct, formatAddress(origin), permissions.dailyBytes,
                permissions.dailyMails);
        }
    } else {
        // A line's 0 still overrides the gateway's value; only a negative one falls back, so -1
        // with a gateway value of 50000 gives 50000.
        const auto own = [](std::int64_t line, std::int64_t gateway) {
            return line >= 0 ? line : gateway;
        };
        add(QuotaKind::ReplyAddress, request.replyAddress,
            own(permissions.dailyBytes, config.gatewayDailyBytes),
            own(permissions.dailyMails, config.gatewayDailyMails));
        add(QuotaKind::Gateway, formatAddress(config.gateway), config.gatewayDailyBytes,
            config.gatewayDailyMails);
    }
    // With the limits emptied, both checks let everything pass without asking the book.
    if (!quota.limits.empty() && !config.quota.kept()) {
        noteIgnored();
        quota.limits.clear();
    }
    return quota;
}

std::optional<std::string> refuseMail(const MailQuota &quota) {
    if (quota.limits.empty()) return std::nullopt;
    QuotaBook &book = settings().quota;
    if (book.closed(quota.day)) return std::string("no requests under a quota today");
    std::vector<QuotaKey> keys;
    for (const MailQuota::Limit &limit : quota.limits) {
        // A requester the ledger has no room for cannot be counted: refused.
        if (book.full(limit.key, quota.day))
            return std::string("no room for a new requester today");
        if (limit.mails >= 0 &&
            book.used(limit.key, quota.day).mails >= static_cast<std::uint64_t>(limit.mails))
            return perDay(limit.mails, limit.mails == 1 ? "request mail" : "request mails");
        // A key with only a byte limit goes in too, so the mail is begun under it as well.
        keys.push_back(limit.key);
    }
    // Reached only after every limit has passed, so a refused mail is not begun under any key.
    book.beginMail(std::move(keys), quota.day);
    return std::nullopt;
}

std::optional<std::string> refuseBytes(const MailQuota &quota, std::uint64_t bytes) {
    QuotaBook &book = settings().quota;
    for (const MailQuota::Limit &limit : quota.limits) {
        if (limit.bytes < 0) continue;
        const std::uint64_t used = book.used(limit.key, quota.day).bytes;
        // Testing used first keeps the unsigned subtraction from wrapping. With a limit of 50000
        // and 48000 used, 2000 bytes pass and 2001 are refused.
        if (used > static_cast<std::uint64_t>(limit.bytes) ||
            bytes > static_cast<std::uint64_t>(limit.bytes) - used)
            return perDay(limit.bytes, "bytes of files");
    }
    return std::nullopt;
}

}  // namespace wexpost
