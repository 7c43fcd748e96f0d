// The argument of a get command becomes the path of a file: a name with a
// path is completed with the drive prefix, a bare name is found through the
// file index and the area data file.
#include "request/file_resolution.h"

#include <algorithm>
#include <string>

#include "base/byte_coding.h"
#include "core/settings.h"
#include "request/area_record.h"
#include "request/file_index.h"

namespace wexpost {
namespace {

// A name with a path: it names its own drive when it holds a colon, else the
// drive prefix goes in front. The prefix is used exactly as stored; it may be
// empty.
std::string completeWithDrive(const std::string &text) {
    if (text.find(':') != std::string::npos) return text;
    const std::string &drivePrefix = settings().drivePrefix;
    return text.front() == '\\' ? drivePrefix + text : drivePrefix + '\\' + text;
}

}  // namespace

RequestStep resolveRequestPath(std::string_view argument, const Permissions &permissions,
                               std::string &filePath, std::string &areaDirectory) {
    areaDirectory.clear();
    std::string text(argument);
    std::replace(text.begin(), text.end(), '/', '\\');
    // What the not-found reply names unless a longer path is built below.
    filePath = cutToField(text, kPathCapacity);

    if (text.find('\\') != std::string::npos) {
        std::string path = completeWithDrive(text);
        // A path that does not fit is never cut into another path.
        if (path.size() > kPathCapacity) return RequestStep::NotFound;
        filePath = std::move(path);
        return RequestStep::CheckPrefixes;
    }

    const std::optional<std::uint16_t> area = lookupFileIndex(text);
    if (!area) return RequestStep::NotFound;
    return placeInArea(text, judgeArea(*area, permissions), filePath, areaDirectory);
}

AreaVerdict judgeArea(std::uint16_t area, const Permissions &permissions) {
    AreaDataFile areaData;
    return judgeArea(area, permissions, areaData);
}

AreaVerdict judgeArea(std::uint16_t area, const Permissions &permissions, AreaDataFile &areaData) {
    AreaVerdict verdict;
    verdict.downloadPath = areaData.lookup(area, permissions.maxLevel, verdict.code);
    return verdict;
}

RequestStep placeInArea(std::string_view name, const AreaVerdict &area, std::string &filePath,
                        std::string &areaDirectory) {
    if (!area.downloadPath) return RequestStep::NotFound;
    std::string path = *area.downloadPath + std::string(name);
    if (path.size() > kPathCapacity) return RequestStep::NotFound;
    filePath = std::move(path);
    areaDirectory = *area.downloadPath;
    return area.code;
}

}  // namespace wexpost
