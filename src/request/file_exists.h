// The existence step: the requested file is opened here, once, and admitted
// only when what was opened really lies where the rules allow. The delivery
// then reads the very descriptor that was checked.
#pragma once

#include <optional>
#include <string_view>

#include "core/steps.h"
#include "platform/real_files.h"
#include "request/containment.h"

namespace wexpost {

// ChooseDelivery with `opened` holding the file; NotFound when filePath names
// no regular file that can be opened; AccessViolation, with `why` saying why
// for the log, when the opened file lies outside what the rules allow.
// `opened` is empty unless the result is ChooseDelivery.
RequestStep openRequestedFile(std::string_view filePath, const AccessRules &rules,
                              std::optional<platform::RealFile> &opened, std::string_view &why);

}  // namespace wexpost
