#include "core/quota_book.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/files.h"
#include "core/log.h"
#include "wexpost/host_abi.h"

namespace wexpost {
namespace {

// A ledger at its limit, with room for its line ends: a longer file is damaged.
constexpr std::size_t kLedgerFileLimit = (kQuotaEntryLimit + 4) * (kQuotaNameCapacity + 48);

}  // namespace

void QuotaBook::useLedger(std::string path) {
    path_ = std::move(path);
    loaded_ = false;
    pending_.clear();
}

void QuotaBook::load() {
    if (loaded_) return;
    loaded_ = true;
    damaged_ = false;
    ledger_ = QuotaLedger{};
    std::string text;
    const std::error_code error = readWholeFile(path_, text, kLedgerFileLimit);
    if (error == std::errc::no_such_file_or_directory) return;  // nothing counted yet
    std::optional<QuotaLedger> ledger;
    if (!error) ledger = parseQuotaLedger(text);
    if (!ledger) {
        // Whoever damaged it may have meant to reset the counts: nobody under
        // a quota is served until the host writes it anew.
        damaged_ = true;
        logLine(
            "!WexPost - the daily quota ledger %s cannot be read: requesters under a "
            "daily quota are refused\n",
            path_.c_str());
        return;
    }
    ledger_ = std::move(*ledger);
}

QuotaUse QuotaBook::used(const QuotaKey &key, std::uint32_t day) {
    load();
    QuotaUse use;
    if (ledger_.day == day)
        if (const auto found = ledger_.entries.find(key); found != ledger_.entries.end())
            use = found->second;
    if (pendingDay_ == day)
        if (const auto found = pending_.find(key); found != pending_.end()) {
            use.mails += found->second.mails;
            use.bytes += found->second.bytes;
        }
    return use;
}

bool QuotaBook::closed(std::uint32_t day) {
    load();
    return damaged_ || (ledger_.closed && ledger_.day == day);
}

bool QuotaBook::full(const QuotaKey &key, std::uint32_t day) {
    load();
    const bool today = ledger_.day == day;
    if (today && ledger_.entries.contains(key)) return false;
    if (pendingDay_ == day && pending_.contains(key)) return false;
    // The keys the ledger will hold once what this process charged is in it
    // (at most one batch of requests' worth: counted one by one).
    std::size_t known = today ? ledger_.entries.size() : 0;
    if (pendingDay_ == day)
        for (const auto &[charged, use] : pending_)
            if (!today || !ledger_.entries.contains(charged)) ++known;
    return known >= kQuotaEntryCapacity;
}

void QuotaBook::beginMail(std::vector<QuotaKey> keys, std::uint32_t day) {
    if (pendingDay_ != day) {
        pending_.clear();
        pendingDay_ = day;
    }
    mailKeys_ = std::move(keys);
    mailUse_ = QuotaUse{1, 0};
    for (const QuotaKey &key : mailKeys_) ++pending_[key].mails;
}

void QuotaBook::chargeBytes(std::int64_t bytes) {
    if (mailKeys_.empty()) return;
    const auto change = [&](std::uint64_t &count) {
        count = bytes >= 0 ? count + static_cast<std::uint64_t>(bytes)
                           : count - std::min(count, static_cast<std::uint64_t>(-bytes));
    };
    change(mailUse_.bytes);
    for (const QuotaKey &key : mailKeys_) change(pending_[key].bytes);
}

void QuotaBook::endMail() {
    mailKeys_.clear();
    mailUse_ = QuotaUse{};
}

std::string QuotaBook::chargeControl() const {
    std::string control;
    for (const QuotaKey &key : mailKeys_) {
        control += "\x01" WEXPOST_CHARGE_CONTROL;
        control += formatQuotaCharge({pendingDay_, key, mailUse_});
    }
    return control;
}

}  // namespace wexpost
