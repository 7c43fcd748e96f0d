// The commit marker of a batch of requests: written into the batch's staging
// directory once every reply of its requests is staged, it is the moment
// those requests commit in intent. From then on a run (this one, or the next
// after a crash) moves the staged replies into the area, carries out the
// dispositions and records the requests; without a marker the staged
// replies are discarded and the requests answered again.
//
//   wexpost commit
//   request 12 0123456789abcdef 14 13 4
//   request 15 00000000000000ff 7 9 1
//   end
//
// One line per request: number, fingerprint, disposition, the attribute word
// to store when the disposition marks the message, and the count of staged
// replies (named <number>-<fingerprint>.1 to .4), moved in that order. Each
// may be followed by the lines it adds to flow files of the outbound, one
// "flow <flow line>" each (flow_line.h):
//
//   request 16 00000000000000aa 14 13 1
//   flow 2:240/500.3 h 2049 1311 5678<TAB>/srv/files/pub/a.zip
//
// and by the daily quota charges of its replies (base/daily_quota.h), each
// "charge <generation> <charge>", the generation of the ledger the run
// would add them to:
//
//   charge 41 20261217 r user@example.com 1 50000
//
// The last line tells a whole marker from one cut short.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/daily_quota.h"
#include "host/commit/handled_record.h"
#include "host/outbound/flow_line.h"

namespace wexpost::host {

inline constexpr const char *kCommitMarkerName = "commit";

struct CommitIntent {
    HandledMessage request;
    std::uint32_t disposition = 0;     // as the plug-in wrote it
    std::uint16_t attribute = 0;       // the word to store when the disposition marks the message
    std::uint32_t replies = 0;         // staged replies
    std::vector<FlowLine> flows;       // added to flow files once the replies are moved
    std::vector<QuotaCharge> charges;  // added to the daily quota ledger with the record
    std::uint64_t quotaBase = 0;       // the ledger's generation they are added to

    bool operator==(const CommitIntent &) const = default;
};

std::string formatIntents(const std::vector<CommitIntent> &intents);

// The intents of a marker's text; nullopt for anything but a whole marker as
// formatIntents() writes it. A "flow" line that is not one as written (or
// comes before any request) is left out rather than failing the marker: its
// line number (the first line is 1) goes to `dropped`, when given, and the
// requests commit without it. A "charge" line that is not one as written
// fails the marker: a charge is never lost in silence.
std::optional<std::vector<CommitIntent>> parseIntents(std::string_view text,
                                                      std::vector<std::size_t> *dropped = nullptr);

}  // namespace wexpost::host
