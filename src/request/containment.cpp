/*
 * Judges whether a file may be handed out by where it really lies, not only by how its path is
 * spelled. The rulesFor functions turn the requester's lists, or one file area's directory, into
 * AccessRules; judgeAccess then holds a file's real and spelled paths against them, and
 * accessReason words the verdict. Refusal is the default: rules without a read entry grant
 * nothing.
 */
#include "request/containment.h"

#include "base/ascii.h"
#include "base/system_path.h"
#include "platform/real_files.h"
#include "request/path_lists.h"

namespace wexpost {
namespace {

// `path` is `directory` or lies below it; both absolute, compared exactly.
bool liesUnder(std::string_view path, std::string_view directory) {
    // A shared prefix is not enough, the match must end at a separator: "/pub" holds "/pub/a" but
    // not "/public/a", where the character at index 4 is 'l'. A directory such as "/" already ends
    // in its separator.
    if (!path.starts_with(directory)) return false;
    return path.size() == directory.size() || directory.ends_with('/') ||
           path[directory.size()] == '/';
}

// `path` lies below `existing` and what follows it there begins with `rest`
// (letters in any case), as the text of a noread entry begins a path.
bool beginsWithRest(std::string_view path, std::string_view existing, std::string_view rest) {
    if (!liesUnder(path, existing) || path.size() == existing.size()) return false;
    // Skips the separator after `existing`. With "/srv" and rest "sec", "/srv/Secret/a" is
    // compared from index 5 and matches.
    const std::size_t from = existing.ends_with('/') ? existing.size() : existing.size() + 1;
    return startsWithIgnoreCase(path.substr(from), rest);
}

}  // namespace

Access judgeAccess(const AccessRules &rules, std::string_view realPath,
                   std::string_view spelledPath) {
    // Runs before the read entries, so a noread match wins however the read list overlaps it.
    for (const AccessRules::NoReadEntry &entry : rules.noRead) {
        if (entry.rest.empty() ? liesUnder(realPath, entry.existing)
                               : beginsWithRest(realPath, entry.existing, entry.rest))
            return Access::InsideNoRead;
    }
    // Only picks the reason for a refusal; a spelled match never grants access.
    bool spelledInside = false;
    for (const AccessRules::ReadEntry &entry : rules.read) {
        if (entry.real && liesUnder(realPath, *entry.real)) return Access::Granted;
        spelledInside = spelledInside || liesUnder(spelledPath, entry.spelled);
    }
    return spelledInside ? Access::LinkLeavesTree : Access::OutsideReadList;
}

AccessRules rulesForLists(std::string_view readList, std::string_view noReadList) {
    AccessRules rules;
    // An entry without a spelled location is dropped and so grants nothing.
    for (const std::string_view entry : listEntries(readList)) {
        if (std::optional<std::string> spelled = platform::spelledLocation(entry))
            rules.read.push_back({std::move(*spelled), platform::realLocation(entry)});
    }
    for (const std::string_view entry : listEntries(noReadList)) {
        std::optional<platform::RealSpelling> spelling = platform::realSpelling(entry);
        if (!spelling) continue;  // an unmapped drive: only its text forbids
        // An entry that ends in a separator forbids only what lies below it.
        if (!spelling->rest.empty() && isPathSeparator(entry.back())) spelling->rest += '/';
        rules.noRead.push_back({std::move(spelling->existing), std::move(spelling->rest)});
    }
    return rules;
}

AccessRules rulesForArea(std::string_view downloadDirectory) {
    AccessRules rules;
    rules.fileArea = true;
    // If this fails, the read list stays empty and judgeAccess refuses every file.
    if (std::optional<std::string> spelled = platform::spelledLocation(downloadDirectory))
        rules.read.push_back({std::move(*spelled), platform::realLocation(downloadDirectory)});
    return rules;
}

AccessRules rulesForArea(const platform::KnownDirectory &downloadDirectory) {
    AccessRules rules;
    rules.fileArea = true;
    rules.read.push_back({downloadDirectory.spelled(), downloadDirectory.real()});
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
