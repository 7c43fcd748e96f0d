// libFuzzer target: the file base (the file index and the area data file)
// with a requested name. The input is
//   byte 0        the requester's maxlevel (signed)
//   bytes 1, 2    the length of the file index (little-endian, cut to what follows)
//   byte 3        the length of the name (cut to what follows)
//   then          the name, the file index, the area data file
// The two files are written to a temporary directory. The path the robot
// resolves must be the one a plain reading of both layouts gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "core/permissions.h"
#include "core/settings.h"
#include "request/file_resolution.h"
#include "require.h"
#include "support/temp_dir.h"

namespace {

using fuzzing::require;

using namespace wexpost;

std::uint16_t le16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::string_view cutAtNul(std::string_view field) { return field.substr(0, field.find('\0')); }

// The file index read record by record: the area of the first whole record
// whose name field equals the name in any case.
std::optional<std::uint16_t> plainIndexLookup(std::string_view index, std::string_view name) {
    if (name.size() > 12) return std::nullopt;
    for (std::size_t at = 0; at + 16 <= index.size(); at += 16)
        if (equalsIgnoreCase(cutAtNul(index.substr(at, 12)), name)) return le16(index, at + 12);
    return std::nullopt;
}

struct Expected {
    RequestStep step = RequestStep::NotFound;
    std::string path;  // the resolved path; for NotFound, the name as written back
};

Expected plainResolution(std::string_view name, std::string_view index, std::string_view areas,
                         std::int32_t maxLevel) {
    Expected expected;
    expected.path = std::string(cutAtNul(name).substr(0, kPathCapacity));
    const auto area = plainIndexLookup(index, name);
    if (!area || areas.size() < 6) return expected;
    const std::uint64_t length = le16(areas, 4);
    if (length < 800) return expected;
    const std::uint64_t offset = length * *area;
    if (offset + length > areas.size()) return expected;
    const std::string_view record = areas.substr(offset, 800);
    const std::string_view downloadPath = cutAtNul(record.substr(398, 400));
    if (downloadPath.empty()) return expected;
    const std::string path = std::string(downloadPath) + std::string(name);
    if (path.size() > kPathCapacity) return expected;
    const auto level = static_cast<std::int16_t>(le16(record, 798));
    expected.step = maxLevel != -1 && maxLevel >= level ? RequestStep::CheckExists
                                                        : RequestStep::AccessViolation;
    expected.path = path;
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    const std::int32_t maxLevel = static_cast<std::int8_t>(data[0]);
    std::string_view rest(reinterpret_cast<const char *>(data + 4), size - 4);
    const std::string_view name = rest.substr(0, data[3]);
    rest.remove_prefix(name.size());
    const std::string_view index = rest.substr(0, static_cast<std::size_t>(data[1] | data[2] << 8));
    const std::string_view areas = rest.substr(index.size());
    // A name with a path never reaches the file base.
    if (name.empty() || name.find_first_of("\\/") != std::string_view::npos) return 0;

    static const testing::TempDir dir;
    Settings &s = settings();
    s = Settings{};
    s.fileIndexPath = dir.write("files.idx", index).string();
    s.areaDataPath = dir.write("area.dat", areas).string();

    Permissions permissions;
    permissions.maxLevel = maxLevel;
    std::string filePath, areaDirectory;
    const RequestStep step = resolveRequestPath(name, permissions, filePath, areaDirectory);
    const Expected expected = plainResolution(name, index, areas, maxLevel);
    require(step == expected.step, "the step a plain reading gives");
    require(filePath == expected.path, "the path a plain reading gives");
    if (step != RequestStep::NotFound)
        require(filePath == areaDirectory + std::string(name), "the file lies in its area");
    return 0;
}
