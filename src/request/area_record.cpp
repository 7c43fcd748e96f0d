#include "request/area_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/byte_coding.h"
#include "base/file_base_format.h"
#include "core/file_cache.h"
#include "core/settings.h"
#include "platform/system_files.h"

namespace wexpost {
namespace {

using file_base::kAreaLengthOffset;
using file_base::kAreaLevelOffset;
using file_base::kAreaPathOffset;
using file_base::kAreaRecordSize;

// A larger area data file is read record by record at every lookup instead
// of being kept (65,536 areas of 1 KiB each would be 64 MiB).
constexpr std::uint64_t kKeptAreaDataLimit = 16 * 1024 * 1024;

// What the area data cache keeps: the file's bytes, shared so that an
// AreaDataFile holds them whatever the cache does meanwhile.
class KeptAreaData final : public CachedContent {
public:
    explicit KeptAreaData(InputFile &file) {
        auto read = std::make_shared<std::string>(static_cast<std::size_t>(file.size()), '\0');
        read->resize(file.read(*read));  // a file cut short meanwhile ends where it ends
        bytes = std::move(read);
    }
    std::shared_ptr<const std::string> bytes;
};

// The record length that the first record gives; 0 when it is cut short.
std::uint16_t recordLengthOf(std::string_view firstBytes) {
    return loadLe16(firstBytes, kAreaLengthOffset).value_or(0);
}

}  // namespace

AreaDataFile::AreaDataFile() {
    const std::string &path = settings().areaDataPath;
    if (path.empty()) return;
    FileCache &cache = settings().areaDataCache;
    // Used without its lock while unchanged, as the file index is.
    const KeptAreaData *kept = cache.unchangedAt<KeptAreaData>(path);
    if (!kept) {
        std::optional<platform::LiteralMapping> where = platform::mapLiterally(path);
        file_ = platform::openFile(path, InputFile::Sharing::DenyWriters);
        if (!file_) return;
        if (file_->size() <= kKeptAreaDataLimit && cache.wouldKeep(*file_)) {
            kept = cache.contentOf<KeptAreaData>(
                *file_, [](InputFile &file) { return std::make_unique<KeptAreaData>(file); }, path,
                std::move(where));
            file_.reset();
        }
    }
    if (kept) {
        bytes_ = kept->bytes;
        recordLength_ = recordLengthOf(std::string_view(*bytes_).substr(0, kAreaLengthOffset + 2));
        return;
    }
    // Only the first record's length counts: it is read once.
    std::array<char, kAreaLengthOffset + 2> lengthBytes{};
    if (file_->read(lengthBytes) < lengthBytes.size()) return;
    recordLength_ = recordLengthOf(std::string_view(lengthBytes.data(), lengthBytes.size()));
}

std::optional<std::string> AreaDataFile::lookup(std::uint16_t area, std::int32_t maxLevel,
                                                RequestStep &code) {
    code = RequestStep::NotFound;
    if (recordLength_ < kAreaRecordSize) return std::nullopt;

    // The record must lie wholly within the file.
    const std::uint64_t offset = std::uint64_t{recordLength_} * area;
    // A fresh buffer for every lookup: nothing of an earlier area can show
    // through a short read.
    std::array<char, kAreaRecordSize> record{};
    std::string_view bytes;
    if (bytes_) {
        if (offset + recordLength_ > bytes_->size()) return std::nullopt;
        bytes = std::string_view(*bytes_).substr(static_cast<std::size_t>(offset), kAreaRecordSize);
    } else {
        if (!file_ || offset + recordLength_ > file_->size()) return std::nullopt;
        if (!file_->seek(offset) || file_->read(record) < record.size()) return std::nullopt;
        bytes = std::string_view(record.data(), record.size());
    }

    const std::string_view downloadPath =
        *loadField(bytes, kAreaPathOffset, kAreaLevelOffset - kAreaPathOffset);
    if (downloadPath.empty()) return std::nullopt;

    const std::int16_t level = *loadLeInt16(bytes, kAreaLevelOffset);
    // -1 is "no maxlevel= given" and admits no area, whatever its level.
    code = maxLevel >= level && maxLevel != -1 ? RequestStep::CheckExists
                                               : RequestStep::AccessViolation;
    return std::string(downloadPath);
}

std::optional<std::string> lookupAreaRecord(std::uint16_t area, std::int32_t maxLevel,
                                            RequestStep &code) {
    return AreaDataFile().lookup(area, maxLevel, code);
}

}  // namespace wexpost
