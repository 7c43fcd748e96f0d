#include "request/area_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/byte_coding.h"
#include "core/settings.h"
#include "platform/system_files.h"

namespace wexpost {
namespace {

constexpr std::size_t kRecordLengthOffset = 4;
constexpr std::size_t kDownloadPathOffset = 398;
constexpr std::size_t kLevelOffset = 798;
constexpr std::size_t kFieldsEnd = 800;  // a record shorter than this cannot hold the fields

}  // namespace

std::optional<std::string> lookupAreaRecord(std::uint16_t area, std::int32_t maxLevel,
                                            RequestStep &code) {
    code = RequestStep::NotFound;
    const std::string &path = settings().areaDataPath;
    if (path.empty()) return std::nullopt;
    std::optional<InputFile> file = platform::openFile(path, InputFile::Sharing::DenyWriters);
    if (!file) return std::nullopt;

    // A fresh buffer for every lookup: nothing of an earlier area can show
    // through a short read.
    std::array<char, kFieldsEnd> record{};
    const std::span<char> lengthBytes = std::span(record).first(kRecordLengthOffset + 2);
    if (file->read(lengthBytes) < lengthBytes.size()) return std::nullopt;
    const std::string_view bytes(record.data(), record.size());
    const std::uint16_t recordLength = *loadLe16(bytes, kRecordLengthOffset);
    if (recordLength < kFieldsEnd) return std::nullopt;

    // The record must lie wholly within the file.
    const std::uint64_t offset = std::uint64_t{recordLength} * area;
    if (offset + recordLength > file->size()) return std::nullopt;
    if (!file->seek(offset) || file->read(record) < record.size()) return std::nullopt;

    const std::string_view downloadPath =
        *loadField(bytes, kDownloadPathOffset, kLevelOffset - kDownloadPathOffset);
    if (downloadPath.empty()) return std::nullopt;

    const std::int16_t level = *loadLeInt16(bytes, kLevelOffset);
    // -1 is "no maxlevel= given" and admits no area, whatever its level.
    code = maxLevel >= level && maxLevel != -1 ? RequestStep::CheckExists
                                               : RequestStep::AccessViolation;
    return std::string(downloadPath);
}

}  // namespace wexpost
