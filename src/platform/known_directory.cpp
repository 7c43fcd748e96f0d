#include "platform/known_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "base/ascii.h"
#include "base/file_descriptor.h"
#include "platform/system_files.h"

namespace wexpost::platform {
namespace fs = std::filesystem;

// The directory's names by their lower case, then in byte order.
struct KnownDirectory::Names {
    std::vector<std::pair<std::string, std::string>> byKey;  // (lower case, name)
};

std::optional<KnownDirectory> KnownDirectory::resolve(std::string_view systemPath) {
    std::optional<LiteralMapping> literal = mapLiterally(systemPath);
    // A relative mapping would follow the working directory: not kept.
    if (!literal || !fs::path(literal->path).is_absolute()) return std::nullopt;
    struct stat info {};
    if (::stat(literal->path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    std::error_code error;
    const fs::path real = fs::canonical(literal->path, error);
    struct stat atReal {};
    // Its real location must name the directory looked at: not moved meanwhile.
    if (error || ::stat(real.c_str(), &atReal) != 0 || identityOf(atReal) != identityOf(info))
        return std::nullopt;
    KnownDirectory directory;
    directory.drives_ = std::move(literal->drives);
    directory.spelled_ = fs::path(literal->path).lexically_normal().string();
    directory.mapped_ = std::move(literal->path);
    directory.real_ = real.string();
    directory.identity_ = identityOf(info);
    return directory;
}

bool KnownDirectory::unchanged() const {
    if (drivesText() != drives_) return false;
    struct stat info {};
    // The real location, free of links when resolved, names the directory only
    // while it was neither moved nor replaced; the path asked for may lead
    // elsewhere through a link, unless it is that location.
    if (::stat(real_.c_str(), &info) != 0 || identityOf(info) != identity_) return false;
    if (spelled_ == real_) return true;
    return ::stat(mapped_.c_str(), &info) == 0 && identityOf(info) == identity_;
}

bool KnownDirectory::isEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> KnownDirectory::matchInAnyCase(std::string_view name,
                                                          std::int64_t settleNs) const {
    std::shared_ptr<const Names> names = names_;
    if (!names) {
        const std::int64_t readAt = realTimeNs();
        const int fd = ::open(mapped_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        struct stat info {};
        const bool asResolved = ::fstat(fd, &info) == 0 && identityOf(info) == identity_;
        DIR *listing = ::fdopendir(fd);
        if (listing == nullptr) {
            FileDescriptor closed(fd);
            return std::nullopt;
        }
        auto read = std::make_shared<Names>();
        while (const dirent *entry = ::readdir(listing)) {
            const std::string_view entryName = entry->d_name;
            if (entryName == "." || entryName == "..") continue;
            read->byKey.emplace_back(toLowerAscii(entryName), std::string(entryName));
        }
        ::closedir(listing);
        std::sort(read->byKey.begin(), read->byKey.end());
        names = std::move(read);
        // Kept only when what was read is the directory as resolved, settled.
        if (asResolved && settledBefore(identity_, readAt, settleNs)) names_ = names;
    }
    const std::string key = toLowerAscii(name);
    const auto found = std::lower_bound(names->byKey.begin(), names->byKey.end(),
                                        std::pair<std::string, std::string>(key, std::string()));
    if (found == names->byKey.end() || found->first != key) return std::nullopt;
    return found->second;
}

std::optional<std::string> KnownDirectory::entryFor(
    std::string_view name, std::int64_t settleNs,
    const std::function<bool(const fs::path &)> &lookAt) const {
    if (!isEntryName(name)) return std::nullopt;
    // The entry itself, a link not followed yet: a name that no entry has,
    // not even a dangling link, is found in any case, as the path's mapping
    // finds it.
    if (lookAt(fs::path(mapped_) / std::string(name))) return std::string(name);
    if (errno != ENOENT) return std::nullopt;
    std::optional<std::string> match = matchInAnyCase(name, settleNs);
    if (!match || !lookAt(fs::path(mapped_) / *match)) return std::nullopt;
    return match;
}

std::string KnownDirectory::spelledEntry(std::string_view entry) const {
    return spelled_.ends_with('/') ? spelled_ + std::string(entry)
                                   : spelled_ + "/" + std::string(entry);
}

std::optional<RealFile> KnownDirectory::open(std::string_view name, std::int64_t settleNs) const {
    FileDescriptor probe;
    const std::optional<std::string> entry = entryFor(name, settleNs, [&](const fs::path &path) {
        probe = FileDescriptor(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        return probe.valid();
    });
    if (!entry) return std::nullopt;
    const fs::path path = fs::path(mapped_) / *entry;
    struct stat probed {};
    if (::fstat(probe.get(), &probed) != 0) return std::nullopt;
    if (S_ISLNK(probed.st_mode)) {
        // A link is followed, as the mapped path follows it.
        probe = FileDescriptor(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (!probe.valid() || ::fstat(probe.get(), &probed) != 0) return std::nullopt;
    }
    return openProbed(probe, probed, path, spelledEntry(*entry));
}

std::optional<KnownDirectory::LookedEntry> KnownDirectory::look(std::string_view name,
                                                                std::int64_t settleNs) const {
    struct stat info {};
    const std::optional<std::string> entry = entryFor(
        name, settleNs, [&](const fs::path &path) { return ::lstat(path.c_str(), &info) == 0; });
    if (!entry) return std::nullopt;
    LookedEntry looked;
    looked.spelledPath = spelledEntry(*entry);
    looked.regular = S_ISREG(info.st_mode);
    // As the open for reading would be judged: by the effective ids.
    const fs::path path = fs::path(mapped_) / *entry;
    looked.readable = looked.regular && ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
    looked.size = static_cast<std::uint64_t>(info.st_size);
    looked.modifiedNs = identityOf(info).modifiedNs;
    return looked;
}

std::string KnownDirectory::realEntry(std::string_view entryName) const {
    std::string path = real_;
    if (!path.ends_with('/')) path += '/';
    return path += entryName;
}

}  // namespace wexpost::platform
