// The file areas' download directories, each resolved once
// (platform/known_directory.h) and kept from one request mail to the next
// while a look at it finds it as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/file_cache.h"  // kFileSettleNs
#include "platform/known_directory.h"

namespace wexpost {

class KnownDirectories {
public:
    // `settleNs`: kFileSettleNs but in tests, which cannot wait that long.
    KnownDirectories() = default;
    explicit KnownDirectories(std::int64_t settleNs) : settleNs_(settleNs) {}

    // The directory that `systemPath` names: the one kept, when one look
    // finds it unchanged, else resolved now and kept (`fresh` set). Null when
    // it cannot be resolved to be kept; the caller then maps the path as any
    // other. Valid until the next call.
    const platform::KnownDirectory *find(std::string_view systemPath, bool &fresh);

    // Drops what is kept of `systemPath`.
    void forget(std::string_view systemPath);

    // What open() of a kept directory takes.
    std::int64_t settleNs() const { return settleNs_; }

private:
    std::int64_t settleNs_ = kFileSettleNs;
    std::map<std::string, platform::KnownDirectory, std::less<>> kept_;
};

}  // namespace wexpost
