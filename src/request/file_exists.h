// The existence step: the requested file is opened here, once, and admitted
// only when what was opened really lies where the rules allow. The delivery
// then reads the very descriptor that was checked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/steps.h"
#include "platform/known_directory.h"
#include "platform/real_files.h"
#include "request/containment.h"

namespace wexpost {

// ChooseDelivery with `opened` holding the file; NotFound when filePath names
// no regular file that can be opened; AccessViolation, with `why` saying why
// for the log, when the opened file lies outside what the rules allow.
// `opened` is empty unless the result is ChooseDelivery.
RequestStep openRequestedFile(std::string_view filePath, const AccessRules &rules,
                              std::optional<platform::RealFile> &opened, std::string_view &why);

// The existence step of a file that the file index places in an area: as
// openRequestedFile of the download path followed by `name`, under
// rulesForArea of the download path. The area's directory is resolved once
// and kept while a look at it finds it unchanged (Settings::areaDirectories),
// so a get maps and resolves no path; a refusal on a kept resolution is
// judged again on a fresh one. `areaReal`, when given, receives the real
// location of the directory the file was judged against (empty when none).
RequestStep openAreaFile(std::string_view downloadPath, std::string_view name,
                         std::optional<platform::RealFile> &opened, std::string_view &why,
                         std::string *areaReal = nullptr);

// What openAreaFile would deliver of `name`, told by one look without
// opening the file, for the common file: an entry of the area's kept
// directory that is a readable regular file (so no link) lies in the
// directory's real location under its own name, where openAreaFile's open
// would locate it, and is judged there by the same rules. Its spelled path,
// size and time; nullopt where only openAreaFile can tell: no kept
// directory, no such entry, a link or anything else, a refusal.
std::optional<platform::KnownDirectory::LookedEntry> lookAtAreaFile(std::string_view downloadPath,
                                                                    std::string_view name);

}  // namespace wexpost
