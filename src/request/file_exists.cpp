#include "request/file_exists.h"

#include <algorithm>

#include "base/system_path.h"
#include "core/log.h"
#include "core/settings.h"

namespace wexpost {

RequestStep openRequestedFile(std::string_view filePath, const AccessRules &rules,
                              std::optional<platform::RealFile> &opened, std::string_view &why) {
    opened.reset();
    // Only a regular file can be sent: a directory, a device or a FIFO counts
    // as not found.
    std::optional<platform::RealFile> file = platform::openRealFile(filePath);
    if (!file) return RequestStep::NotFound;
    const Access access = judgeAccess(rules, file->realPath, file->spelledPath);
    if (access != Access::Granted) {
        why = accessReason(access, rules.fileArea);
        return RequestStep::AccessViolation;
    }
    opened = std::move(file);
    return RequestStep::ChooseDelivery;
}

RequestStep openAreaFile(std::string_view downloadPath, std::string_view name,
                         std::optional<platform::RealFile> &opened, std::string_view &why,
                         std::string *areaReal) {
    opened.reset();
    KnownDirectories &directories = settings().areaDirectories;
    // Only a name that is one entry of a directory ending the path, as the
    // path's mapping would find it, is opened in the kept directory.
    const bool entryOfDirectory = !downloadPath.empty() && isPathSeparator(downloadPath.back()) &&
                                  platform::KnownDirectory::isEntryName(name);
    for (int attempt = 0; entryOfDirectory && attempt < 2; ++attempt) {
        bool fresh = false;
        const platform::KnownDirectory *directory = directories.find(downloadPath, fresh);
        if (directory == nullptr) break;
        std::optional<platform::RealFile> file = directory->open(name, directories.settleNs());
        if (!file) return RequestStep::NotFound;
        const Access access =
            judgeAccess(rulesForArea(*directory), file->realPath, file->spelledPath);
        if (access == Access::Granted || fresh) {
            if (areaReal != nullptr) *areaReal = directory->real();
            if (access != Access::Granted) {
                why = accessReason(access, true);
                return RequestStep::AccessViolation;
            }
            opened = std::move(file);
            return RequestStep::ChooseDelivery;
        }
        // A link elsewhere may be judged by a location that changed while the
        // directory itself did not: judged again on a fresh resolution.
        directories.forget(downloadPath);
    }
    const std::string filePath = std::string(downloadPath) + std::string(name);
    const AccessRules rules = rulesForArea(downloadPath);
    if (areaReal != nullptr)
        *areaReal = !rules.read.empty() && rules.read.front().real ? *rules.read.front().real : "";
    return openRequestedFile(filePath, rules, opened, why);
}

}  // namespace wexpost
