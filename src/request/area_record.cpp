// The area data file of the file base ("areadat"): where an area's files lie
// and which level it asks of a requester.
//
// Layout: records of equal length, area n at byte n x record length; integers
// little-endian. Of each record only the bytes up to the level are read.
//   offset   4, 2 bytes: record length, unsigned (taken from the first record)
//   offset 398, up to a NUL before 798: download path, put directly in front
//               of the file name
//   offset 798, 2 bytes: level of the area, signed
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/settings.h"
#include "host/text.h"
#include "platform/input_file.h"
#include "request/file_resolution.h"
#include "request/little_endian.h"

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
    std::optional<platform::InputFile> file =
        platform::InputFile::open(path, platform::InputFile::Sharing::DenyWriters);
    if (!file) return std::nullopt;

    // A fresh buffer for every lookup: nothing of an earlier area can show
    // through a short read.
    std::array<std::byte, kFieldsEnd> record{};
    const std::span<std::byte> lengthBytes = std::span(record).first(kRecordLengthOffset + 2);
    if (file->read(lengthBytes) < lengthBytes.size()) return std::nullopt;
    const std::uint16_t recordLength = *readUint16(record, kRecordLengthOffset);
    if (recordLength < kFieldsEnd) return std::nullopt;

    // The record must lie wholly within the file.
    const std::uint64_t offset = std::uint64_t{recordLength} * area;
    if (offset + recordLength > file->size()) return std::nullopt;
    if (!file->seek(offset) || file->read(record) < record.size()) return std::nullopt;

    const std::string_view downloadPath =
        fieldText(reinterpret_cast<const char *>(record.data()) + kDownloadPathOffset,
                  kLevelOffset - kDownloadPathOffset);
    if (downloadPath.empty()) return std::nullopt;

    const std::int16_t level = *readInt16(record, kLevelOffset);
    // -1 is "no maxlevel= given" and admits no area, whatever its level.
    code = maxLevel >= level && maxLevel != -1 ? RequestStep::CheckExists
                                               : RequestStep::AccessViolation;
    return std::string(downloadPath);
}

}  // namespace wexpost
