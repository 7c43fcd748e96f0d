#include "request/area_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/byte_coding.h"
#include "base/file_base_format.h"
#include "core/settings.h"
#include "platform/system_files.h"

namespace wexpost {
namespace {

using file_base::kAreaLengthOffset;
using file_base::kAreaLevelOffset;
using file_base::kAreaPathOffset;
using file_base::kAreaRecordSize;

}  // namespace

AreaDataFile::AreaDataFile() {
    const std::string &path = settings().areaDataPath;
    if (path.empty()) return;
    file_ = platform::openFile(path, InputFile::Sharing::DenyWriters);
    if (!file_) return;
    // Only the first record's length counts: it is read once.
    std::array<char, kAreaLengthOffset + 2> lengthBytes{};
    if (file_->read(lengthBytes) < lengthBytes.size()) return;
    recordLength_ =
        *loadLe16(std::string_view(lengthBytes.data(), lengthBytes.size()), kAreaLengthOffset);
}

std::optional<std::string> AreaDataFile::lookup(std::uint16_t area, std::int32_t maxLevel,
                                                RequestStep &code) {
    code = RequestStep::NotFound;
    if (!file_ || recordLength_ < kAreaRecordSize) return std::nullopt;

    // The record must lie wholly within the file.
    const std::uint64_t offset = std::uint64_t{recordLength_} * area;
    if (offset + recordLength_ > file_->size()) return std::nullopt;
    // A fresh buffer for every lookup: nothing of an earlier area can show
    // through a short read.
    std::array<char, kAreaRecordSize> record{};
    if (!file_->seek(offset) || file_->read(record) < record.size()) return std::nullopt;
    const std::string_view bytes(record.data(), record.size());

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
