#include "request/file_exists.h"

#include <algorithm>

#include "core/log.h"
#include "core/settings.h"

namespace wexpost {

RequestStep openRequestedFile(std::string_view filePath, const AccessRules &rules,
                              std::optional<platform::RealFile> &opened) {
    opened.reset();
    // Only a regular file can be sent: a directory, a device or a FIFO counts
    // as not found.
    std::optional<platform::RealFile> file = platform::openRealFile(filePath);
    if (!file) return RequestStep::NotFound;
    const Access access = judgeAccess(rules, file->realPath, file->spelledPath);
    if (access != Access::Granted) {
        const int shown = static_cast<int>(std::min(filePath.size(), kPathCapacity));
        const std::string_view reason = accessReason(access, rules.fileArea);
        logLongLine("!WexPost - access violation for %.*s: %.*s", shown, filePath.data(),
                    static_cast<int>(reason.size()), reason.data());
        return RequestStep::AccessViolation;
    }
    opened = std::move(file);
    return RequestStep::ChooseDelivery;
}

}  // namespace wexpost
