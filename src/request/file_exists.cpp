#include "request/file_exists.h"

#include <algorithm>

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

}  // namespace wexpost
