#include "request/file_index.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/byte_coding.h"
#include "base/file_base_format.h"
#include "core/file_cache.h"
#include "core/settings.h"
#include "platform/system_files.h"

namespace wexpost {
namespace {

using file_base::kIndexAreaOffset;
using file_base::kIndexNameWidth;
using file_base::kIndexRecordSize;
constexpr std::size_t kRecordsPerRead = 4096;  // the index is read in blocks, never whole

// An index larger than this is searched record by record at every lookup
// instead of being kept; so is one changed too recently to be kept.
constexpr std::uint64_t kKeptIndexLimit = 64 * 1024 * 1024;

using Name = std::array<char, kIndexNameWidth>;  // lower case, NUL-padded

// `name` in lower case and padded with NULs, as the index is kept.
Name keyOf(std::string_view name) {
    Name key{};
    for (std::size_t i = 0; i < name.size() && i < kIndexNameWidth; ++i)
        key[i] = lowerAscii(name[i]);
    return key;
}

// Hands each whole record of the index to `use` until it returns false; a
// partial last record is ignored.
template <typename Use>
void forEachRecord(InputFile &file, Use &&use) {
    std::vector<char> block(kIndexRecordSize * kRecordsPerRead);
    while (true) {
        const std::size_t count = file.read(block);
        // A short read is the end of the file.
        for (std::size_t at = 0; at + kIndexRecordSize <= count; at += kIndexRecordSize) {
            if (!use(std::string_view(block.data() + at, kIndexRecordSize))) return;
        }
        if (count < block.size()) return;
    }
}

// The index taken in once: its names sorted, each with the area of its first
// record (the one a record-by-record search finds).
class FileIndexTable final : public CachedContent {
public:
    // `kept`: the table is kept between mails, for the file as it was opened.
    FileIndexTable(InputFile &file, bool kept) {
        if (kept) keptAs_ = file.identity();
        forEachRecord(file, [&](std::string_view record) {
            const std::string_view name = *loadField(record, 0, kIndexNameWidth);
            Name stored{};
            name.copy(stored.data(), name.size());
            entries_.push_back({keyOf(name), stored, *loadLe16(record, kIndexAreaOffset)});
            return true;
        });
        std::stable_sort(entries_.begin(), entries_.end(), byName);
    }

    std::optional<std::uint16_t> find(std::string_view name) const {
        const Entry wanted{keyOf(name), {}, 0};
        const auto found = std::lower_bound(entries_.begin(), entries_.end(), wanted, byName);
        if (found == entries_.end() || found->name != wanted.name) return std::nullopt;
        return found->area;
    }

    // Each name once, with the area of its first record (the stable sort
    // keeps that record first among those of its name): built at the first
    // listing and kept with the table.
    std::shared_ptr<const IndexedNames> listed() const {
        if (listed_) return listed_;
        std::vector<IndexedName> names;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry &entry = entries_[i];
            if (i > 0 && entries_[i - 1].name == entry.name) continue;
            names.push_back({textOf(entry.stored), textOf(entry.name), entry.area});
        }
        listed_ = std::make_shared<const IndexedNames>(names, keptAs_);
        return listed_;
    }

private:
    struct Entry {
        Name name;    // the key: lower case
        Name stored;  // as the record holds it
        std::uint16_t area;
    };
    // Bytes compared unsigned, as std::string compares: the order in which
    // forEachName hands the names out is that of their keys as strings.
    static bool byName(const Entry &a, const Entry &b) {
        return std::memcmp(a.name.data(), b.name.data(), kIndexNameWidth) < 0;
    }
    static std::string_view textOf(const Name &name) {
        const std::string_view text(name.data(), name.size());
        return text.substr(0, text.find('\0'));
    }

    std::vector<Entry> entries_;
    std::optional<FileIdentity> keptAs_;
    mutable std::shared_ptr<const IndexedNames> listed_;
};

std::unique_ptr<FileIndexTable> buildTable(InputFile &file) {
    return std::make_unique<FileIndexTable>(file, true);
}

}  // namespace

std::optional<std::uint16_t> lookupFileIndex(std::string_view name) {
    if (name.size() > kIndexNameWidth) return std::nullopt;  // no name field holds it
    // A name field ends at its first NUL, so it never holds one.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string &path = settings().fileIndexPath;
    if (path.empty()) return std::nullopt;
    FileCache &cache = settings().fileIndexCache;
    // A kept index found unchanged is used without taking its lock: a writer
    // that holds it has changed nothing yet, and its first write changes the
    // identity, so the file is then opened and refused while locked.
    if (const auto *kept = cache.unchangedAt<FileIndexTable>(path)) return kept->find(name);
    std::optional<platform::LiteralMapping> where = platform::mapLiterally(path);
    std::optional<InputFile> file = platform::openFile(path, InputFile::Sharing::DenyWriters);
    if (!file) return std::nullopt;

    if (file->size() <= kKeptIndexLimit && cache.wouldKeep(*file))
        return cache.contentOf<FileIndexTable>(*file, buildTable, path, std::move(where))
            ->find(name);
    std::optional<std::uint16_t> area;
    forEachRecord(*file, [&](std::string_view record) {
        if (equalsIgnoreCase(*loadField(record, 0, kIndexNameWidth), name))
            area = loadLe16(record, kIndexAreaOffset);
        return !area;
    });
    return area;
}

IndexedNames::IndexedNames(const std::vector<IndexedName> &names,
                           std::optional<FileIdentity> keptAs)
    : keptAs_(keptAs) {
    std::size_t bytes = 0;
    for (const IndexedName &name : names) bytes += name.name.size() + name.key.size();
    text_.reserve(bytes);  // never reallocated: the views below stay valid
    for (const IndexedName &name : names) {
        const std::size_t at = text_.size();
        text_ += name.name;
        text_ += name.key;
        const std::string_view text(text_.data() + at, name.name.size() + name.key.size());
        names_.push_back(
            {text.substr(0, name.name.size()), text.substr(name.name.size()), name.area});
        areas_.push_back(name.area);
    }
    std::sort(areas_.begin(), areas_.end());
    areas_.erase(std::unique(areas_.begin(), areas_.end()), areas_.end());
}

std::optional<std::size_t> IndexedNames::numberOf(std::string_view key) const {
    const auto found = std::lower_bound(
        names_.begin(), names_.end(), key,
        [](const IndexedName &name, std::string_view wanted) { return name.key < wanted; });
    if (found == names_.end() || found->key != key) return std::nullopt;
    return static_cast<std::size_t>(found - names_.begin());
}

const TrigramIndex &IndexedNames::keys() const {
    if (!keys_) {
        std::vector<std::string_view> keys;
        for (const IndexedName &name : names_) keys.push_back(name.key);
        keys_ = std::make_unique<TrigramIndex>(keys);
    }
    return *keys_;
}

std::shared_ptr<const IndexedNames> indexedNames() {
    const std::string &path = settings().fileIndexPath;
    if (path.empty()) return nullptr;
    FileCache &cache = settings().fileIndexCache;
    if (const auto *kept = cache.unchangedAt<FileIndexTable>(path)) return kept->listed();
    std::optional<platform::LiteralMapping> where = platform::mapLiterally(path);
    std::optional<InputFile> file = platform::openFile(path, InputFile::Sharing::DenyWriters);
    if (!file || file->size() > kKeptIndexLimit) return nullptr;

    if (!cache.wouldKeep(*file)) return FileIndexTable(*file, false).listed();  // too fresh
    return cache.contentOf<FileIndexTable>(*file, buildTable, path, std::move(where))->listed();
}

}  // namespace wexpost
