// How many files of each file area a list without an area number found
// that a get would deliver, kept from one request mail to the next while
// nothing that could change the count has changed: the area's directory
// (a file added, removed or renamed in it changes its identity) and the
// file index. Like FileCache, a count is kept only when the directory had
// settled before the count began, so that no change can hide in its clock
// tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/file_identity.h"
#include "core/file_cache.h"

namespace wexpost {

class AreaCounts {
public:
    // `settleNs`: kFileSettleNs but in tests, which cannot wait that long.
    AreaCounts() = default;
    explicit AreaCounts(std::int64_t settleNs) : settleNs_(settleNs) {}

    // The count kept for `key` (an area's download path and how files go
    // out), when it was counted with the directory and the file index of
    // these identities.
    std::optional<std::uint64_t> countOf(const std::string &key, const FileIdentity &directory,
                                         const FileIdentity &fileIndex) const {
        const auto kept = counts_.find(key);
        if (kept == counts_.end() || kept->second.directory != directory ||
            kept->second.fileIndex != fileIndex)
            return std::nullopt;
        return kept->second.files;
    }

    // Keeps `files`, counted from `countedAtNs` on (the real-time clock) with
    // the directory and the file index of these identities, when the
    // directory had settled then; otherwise forgets what was kept for `key`.
    void keep(const std::string &key, const FileIdentity &directory, const FileIdentity &fileIndex,
              std::int64_t countedAtNs, std::uint64_t files) {
        if (!settledBefore(directory, countedAtNs, settleNs_)) {
            forget(key);
            return;
        }
        // More keys than areas can be numbered means the download paths
        // changed: what is kept starts afresh.
        if (!counts_.contains(key) && counts_.size() >= kKeptBound) counts_.clear();
        counts_[key] = {directory, fileIndex, files};
    }

    void forget(const std::string &key) { counts_.erase(key); }

private:
    static constexpr std::size_t kKeptBound = 2 * 65536;
    struct Kept {
        FileIdentity directory;
        FileIdentity fileIndex;
        std::uint64_t files = 0;
    };
    std::int64_t settleNs_ = kFileSettleNs;
    std::map<std::string, Kept> counts_;
};

}  // namespace wexpost
