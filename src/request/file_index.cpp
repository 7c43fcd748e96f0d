#include "request/file_index.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/byte_coding.h"
#include "base/file_base_format.h"
#include "core/settings.h"
#include "platform/system_files.h"

namespace wexpost {
namespace {

using file_base::kIndexAreaOffset;
using file_base::kIndexNameWidth;
using file_base::kIndexRecordSize;
constexpr std::size_t kRecordsPerRead = 4096;  // the index is read in blocks, never whole

}  // namespace

std::optional<std::uint16_t> lookupFileIndex(std::string_view name) {
    if (name.size() > kIndexNameWidth) return std::nullopt;  // no name field holds it
    const std::string &path = settings().fileIndexPath;
    if (path.empty()) return std::nullopt;
    std::optional<InputFile> file = platform::openFile(path, InputFile::Sharing::DenyWriters);
    if (!file) return std::nullopt;

    std::vector<char> block(kIndexRecordSize * kRecordsPerRead);
    while (true) {
        const std::size_t count = file->read(block);
        // A short read is the end of the file; a partial last record is ignored.
        for (std::size_t at = 0; at + kIndexRecordSize <= count; at += kIndexRecordSize) {
            const std::string_view record(block.data() + at, kIndexRecordSize);
            if (equalsIgnoreCase(*loadField(record, 0, kIndexNameWidth), name))
                return loadLe16(record, kIndexAreaOffset);
        }
        if (count < block.size()) return std::nullopt;
    }
}

}  // namespace wexpost
