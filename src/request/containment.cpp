#include "request/containment.h"

#include "base/ascii.h"
#include "base/system_path.h"
#include "platform/real_files.h"
#include "request/path_lists.h"

namespace wexpost {
namespace {

// `path` is `directory` or lies below it; both absolute, compared exactly.
bool liesUnder(std::string_view path, std::string_view directory) {
    if (!path.starts_with(directory)) return false;
    return path.size() == directory.size() || directory.ends_with('/') ||
           path[directory.size()] == '/';
}

template <typename Test>
bool any(const std::vector<std::string> &entries, Test test) {
    for (const std::string &entry : entries)
        if (test(entry)) return true;
    return false;
}

}  // namespace

Access judgeAccess(const AccessRules &rules, std::string_view realPath,
                   std::string_view spelledPath) {
    if (any(rules.noReadLocations, [&](std::string_view at) { return liesUnder(realPath, at); }) ||
        any(rules.noReadPrefixes,
            [&](std::string_view at) { return startsWithIgnoreCase(realPath, at); }))
        return Access::InsideNoRead;
    bool spelledInside = false;
    for (const AccessRules::ReadEntry &entry : rules.read) {
        if (entry.real && liesUnder(realPath, *entry.real)) return Access::Granted;
        spelledInside = spelledInside || liesUnder(spelledPath, entry.spelled);
    }
    return spelledInside ? Access::LinkLeavesTree : Access::OutsideReadList;
}

AccessRules rulesForLists(std::string_view readList, std::string_view noReadList) {
    AccessRules rules;
    for (const std::string_view entry : listEntries(readList)) {
        if (std::optional<std::string> spelled = platform::spelledLocation(entry))
            rules.read.push_back({std::move(*spelled), platform::realLocation(entry)});
    }
    for (const std::string_view entry : listEntries(noReadList)) {
        if (std::optional<std::string> real = platform::realLocation(entry))
            rules.noReadLocations.push_back(std::move(*real));
        if (std::optional<std::string> spelling = platform::realSpelling(entry)) {
            // An entry that ends in a separator forbids only what lies below it.
            if (isPathSeparator(entry.back()) && !spelling->ends_with('/')) *spelling += '/';
            rules.noReadPrefixes.push_back(std::move(*spelling));
        }
    }
    return rules;
}

AccessRules rulesForArea(std::string_view downloadDirectory) {
    AccessRules rules;
    rules.fileArea = true;
    if (std::optional<std::string> spelled = platform::spelledLocation(downloadDirectory))
        rules.read.push_back({std::move(*spelled), platform::realLocation(downloadDirectory)});
    return rules;
}

std::string_view accessReason(Access access, bool fileArea) {
    switch (access) {
        case Access::Granted:
            return "granted";
        case Access::OutsideReadList:
            return fileArea ? "outside its file area" : "outside the read list";
        case Access::InsideNoRead:
            return "inside the noread list";
        case Access::LinkLeavesTree:
            return fileArea ? "a link leads out of its file area"
                            : "a link leads out of the readable tree";
    }
    return "refused";
}

}  // namespace wexpost
