// What the plug-in derives from one of its files (the permission file, the
// file index, the area data file), kept from one request mail to the next for
// as long as the file stays exactly as it was read. Each mail still looks at
// the file (one stat where it was found) or opens it, and compares its
// identity (no read), so a changed, replaced or removed file takes effect
// with the next mail, as when it is read anew every time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_identity.h"
#include "base/input_file.h"
#include "platform/system_files.h"

namespace wexpost {

// A file's derived content; each cache holds one kind.
class CachedContent {
public:
    virtual ~CachedContent() = default;
};

// A file changed within this time before it was read is read again at its
// next use: a change in the same clock tick, on a file system with coarse
// times (FAT: 2 s) or stamped by another machine's clock may leave the same
// identity behind.
inline constexpr std::int64_t kFileSettleNs = 3 * kNanosecondsPerSecond;

class FileCache {
public:
    // `settleNs`: kFileSettleNs but in tests, which cannot wait that long.
    FileCache() = default;
    explicit FileCache(std::int64_t settleNs) : settleNs_(settleNs) {}

    // The content of the open `file`: the one kept, when the file has the
    // identity it had when that was read and had settled then; otherwise what
    // `build(file)` returns (a std::unique_ptr<Content>, read from the file's
    // start), which is kept in its place. Null when `build` returns null.
    // Every call with one cache must name the same Content.
    template <typename Content, typename Build>
    const Content *contentOf(InputFile &file, Build &&build) {
        if (content_ && settled_ && identity_ == file.identity())
            return static_cast<const Content *>(content_.get());
        const std::int64_t readAt = realTimeNs();
        std::unique_ptr<Content> built = std::forward<Build>(build)(file);
        const Content *result = built.get();
        content_ = std::move(built);
        identity_ = file.identity();
        settled_ = settledBefore(identity_, readAt, settleNs_);
        place_.reset();
        return result;
    }

    // As contentOf, for a file that was opened by the system path
    // `systemPath`, `where` being that path's literal mapping taken before
    // the open (nullopt when it has none): the content is then found again
    // by unchangedAt without opening the file.
    template <typename Content, typename Build>
    const Content *contentOf(InputFile &file, Build &&build, std::string_view systemPath,
                             std::optional<platform::LiteralMapping> where) {
        const Content *result = contentOf<Content>(file, std::forward<Build>(build));
        if (where) place_ = Place{std::string(systemPath), std::move(*where)};
        return result;
    }

    // The content kept for the file that `systemPath` names, when one look
    // at it (a stat through the literal mapping it was read by, with the
    // same drive table) finds the identity it was read with, settled; null
    // otherwise, and the caller opens the file. The same identity is the same
    // bytes: no change leaves device, inode, size and both times to the
    // nanosecond as they were once the file had settled.
    template <typename Content>
    const Content *unchangedAt(std::string_view systemPath) const {
        if (!content_ || !settled_ || !place_ || place_->systemPath != systemPath) return nullptr;
        const std::optional<FileIdentity> now = platform::identityAt(place_->mapping);
        return now && *now == identity_ ? static_cast<const Content *>(content_.get()) : nullptr;
    }

    // Whether content built from `file` now would be kept for later calls:
    // false for a file changed within the settle time, which a caller reads
    // its plain way instead of building what it cannot keep.
    bool wouldKeep(const InputFile &file) const {
        return serves(file.identity()) || settledBefore(file.identity(), realTimeNs(), settleNs_);
    }

    // The content kept, whatever the file is now; null when none is. A
    // caller that looks at the file without opening it uses it only while
    // serves() the identity it finds.
    template <typename Content>
    const Content *keptContent() const {
        return content_ && settled_ ? static_cast<const Content *>(content_.get()) : nullptr;
    }

    // Whether the content kept will be served to a file of this identity.
    bool serves(const FileIdentity &identity) const {
        return content_ && settled_ && identity_ == identity;
    }

private:
    // Where the kept content's file was found, for unchangedAt.
    struct Place {
        std::string systemPath;
        platform::LiteralMapping mapping;
    };

    std::int64_t settleNs_ = kFileSettleNs;
    FileIdentity identity_;
    std::optional<Place> place_;
    bool settled_ = false;
    std::unique_ptr<CachedContent> content_;
};

}  // namespace wexpost
