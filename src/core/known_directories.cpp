#include "core/known_directories.h"

#include <utility>

namespace wexpost {
namespace {

// More directories than areas can be numbered means the download paths
// changed: what is kept starts afresh.
constexpr std::size_t kKeptDirectoriesBound = 65536;

}  // namespace

const platform::KnownDirectory *KnownDirectories::find(std::string_view systemPath, bool &fresh) {
    fresh = false;
    const auto kept = kept_.find(systemPath);
    if (kept != kept_.end() && kept->second.unchanged()) return &kept->second;
    if (kept != kept_.end()) kept_.erase(kept);
    std::optional<platform::KnownDirectory> resolved =
        platform::KnownDirectory::resolve(systemPath);
    if (!resolved) return nullptr;
    if (kept_.size() >= kKeptDirectoriesBound) kept_.clear();
    fresh = true;
    return &kept_.insert_or_assign(std::string(systemPath), std::move(*resolved)).first->second;
}

void KnownDirectories::forget(std::string_view systemPath) {
    if (const auto kept = kept_.find(systemPath); kept != kept_.end()) kept_.erase(kept);
}

}  // namespace wexpost
