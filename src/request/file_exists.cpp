/*
 * Opens a requested file and hands it on only after judging where the opened file really lies.
 * Both ways of opening an area's file end in judgeAccess: through the directory kept in the
 * settings, or by the joined path through openRequestedFile when no directory is kept for it. A
 * listing asks lookAtAreaFile first and falls back to openAreaFile when that gives nothing.
 */
#include "request/file_exists.h"

#include <algorithm>

#include "base/system_path.h"
#include "core/log.h"
#include "core/settings.h"

namespace wexpost {

RequestStep openRequestedFile(std::string_view filePath, const AccessRules &rules,
                              std::optional<platform::RealFile> &opened, std::string_view &why) {
    // Emptied first, so that a caller who reuses the variable never finds an earlier file in it
    // after a refusal.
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

namespace {

// Whether `name` is found in the kept directory of `downloadPath`: one entry
// of a directory that ends the path, as the path's mapping would find it.
bool entryOfDirectory(std::string_view downloadPath, std::string_view name) {
    // The path and the name are joined without a separator between them: "/files" and "a.zip"
    // would give "/filesa.zip", which is no entry of "/files". The test for empty must precede
    // back().
    return !downloadPath.empty() && isPathSeparator(downloadPath.back()) &&
           platform::KnownDirectory::isEntryName(name);
}

}  // namespace

RequestStep openAreaFile(std::string_view downloadPath, std::string_view name,
                         std::optional<platform::RealFile> &opened, std::string_view &why,
                         std::string *areaReal) {
    opened.reset();
    KnownDirectories &directories = settings().areaDirectories;
    const bool inDirectory = entryOfDirectory(downloadPath, name);
    // The second round serves only a refusal judged on a kept resolution; every other result
    // leaves the loop in the first.
    for (int attempt = 0; inDirectory && attempt < 2; ++attempt) {
        bool fresh = false;
        const platform::KnownDirectory *directory = directories.find(downloadPath, fresh);
        if (directory == nullptr) break;
        std::optional<platform::RealFile> file = directory->open(name, directories.settleNs());
        if (!file) return RequestStep::NotFound;
        const Access access =
            judgeAccess(rulesForArea(*directory), file->realPath, file->spelledPath);
        // A grant counts on a kept resolution too, a refusal only on a fresh one.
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
    // An area's rules hold one read entry, whose real location is missing when the directory names
    // nothing; the caller then gets an empty string.
    if (areaReal != nullptr)
        *areaReal = !rules.read.empty() && rules.read.front().real ? *rules.read.front().real : "";
    return openRequestedFile(filePath, rules, opened, why);
}

std::optional<platform::KnownDirectory::LookedEntry> lookAtAreaFile(std::string_view downloadPath,
                                                                    std::string_view name) {
    if (!entryOfDirectory(downloadPath, name)) return std::nullopt;
    KnownDirectories &directories = settings().areaDirectories;
    bool fresh = false;
    const platform::KnownDirectory *directory = directories.find(downloadPath, fresh);
    if (directory == nullptr) return std::nullopt;
    std::optional<platform::KnownDirectory::LookedEntry> looked =
        directory->look(name, directories.settleNs());
    if (!looked || !looked->regular || !looked->readable) return std::nullopt;
    const std::string_view spelled = looked->spelledPath;
    // The name is cut from the spelled path, not taken from the request, whose case may differ:
    // "/files/a/Foo.zip" has its last separator at 8, which leaves "Foo.zip".
    const std::string real = directory->realEntry(spelled.substr(spelled.rfind('/') + 1));
    // A refusal is not reported as one here, since openAreaFile may still grant it on a fresh
    // resolution.
    if (judgeAccess(rulesForArea(*directory), real, spelled) != Access::Granted)
        return std::nullopt;
    return looked;
}

}  // namespace wexpost
