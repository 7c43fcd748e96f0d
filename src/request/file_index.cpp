// The file index of the file base ("maxfiles"): which area holds a file.
//
// Layout: 16-byte records one after the other from offset 0, no header.
//   offset  0, 12 bytes: file name, NUL-ended when shorter than 12 characters
//   offset 12,  2 bytes: area number, unsigned little-endian
//   offset 14,  2 bytes: not read
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "host/settings.h"
#include "host/text.h"
#include "platform/input_file.h"
#include "request/file_resolution.h"
#include "request/little_endian.h"

namespace wexpost {
namespace {

constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kNameWidth = 12;
constexpr std::size_t kAreaOffset = 12;
constexpr std::size_t kRecordsPerRead = 4096;  // the index is read in blocks, never whole

}  // namespace

std::optional<std::uint16_t> lookupFileIndex(std::string_view name) {
    if (name.size() > kNameWidth) return std::nullopt;  // no name field holds it
    const std::string &path = settings().fileIndexPath;
    if (path.empty()) return std::nullopt;
    std::optional<platform::InputFile> file =
        platform::InputFile::open(path, platform::InputFile::Sharing::DenyWriters);
    if (!file) return std::nullopt;

    std::vector<std::byte> block(kRecordSize * kRecordsPerRead);
    while (true) {
        const std::size_t count = file->read(block);
        // A short read is the end of the file; a partial last record is ignored.
        for (std::size_t at = 0; at + kRecordSize <= count; at += kRecordSize) {
            const std::span<const std::byte> record(block.data() + at, kRecordSize);
            const std::string_view recordName =
                fieldText(reinterpret_cast<const char *>(record.data()), kNameWidth);
            if (equalsIgnoreCase(recordName, name)) return readUint16(record, kAreaOffset);
        }
        if (count < block.size()) return std::nullopt;
    }
}

}  // namespace wexpost
