#include "request/path_lists.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "base/system_path.h"
#include "core/log.h"
#include "core/settings.h"

namespace wexpost {
namespace {

constexpr char kEntrySeparator = '|';

bool sameCharacter(char a, char b) {
    return lowerAscii(a) == lowerAscii(b) || (isPathSeparator(a) && isPathSeparator(b));
}

// `path` begins with `entry`, letters in any case, "\" and "/" alike.
bool beginsWith(std::string_view path, std::string_view entry) {
    if (path.size() < entry.size()) return false;
    for (std::size_t i = 0; i < entry.size(); ++i)
        if (!sameCharacter(path[i], entry[i])) return false;
    return true;
}

// A read entry admits the directory or file it names and everything below
// it: "c:\pub" admits "c:\pub\a.zip" but not "c:\public\a.zip". An entry
// that ends in a separator or a colon already ends at a boundary.
bool readEntryAdmits(std::string_view entry, std::string_view path) {
    if (!beginsWith(path, entry)) return false;
    const char last = entry.back();
    return path.size() == entry.size() || isPathSeparator(last) || last == ':' ||
           isPathSeparator(path[entry.size()]);
}

// A noread entry forbids every path that begins with its text, so that it
// forbids at least what it names.
bool noReadEntryForbids(std::string_view entry, std::string_view path) {
    return beginsWith(path, entry);
}

// True when some entry of the list satisfies `test`.
template <typename Test>
bool anyEntry(std::string_view list, std::string_view path, Test test) {
    for (const std::string_view entry : listEntries(list))
        if (test(entry, path)) return true;
    return false;
}

}  // namespace

std::vector<std::string_view> listEntries(std::string_view list) {
    std::vector<std::string_view> entries;
    while (!list.empty()) {
        const std::size_t end = list.find(kEntrySeparator);
        if (const std::string_view entry = list.substr(0, end); !entry.empty())
            entries.push_back(entry);
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return entries;
}

RequestStep checkPathLists(std::string &filePath, std::string_view readList,
                           std::string_view noReadList, std::string_view &why) {
    std::string canonical = canonicalPath(filePath);
    // The reply names the path as asked.
    if (!anyEntry(readList, canonical, readEntryAdmits)) {
        why = "outside the read list";
        return RequestStep::AccessViolation;
    }
    if (anyEntry(noReadList, canonical, noReadEntryForbids)) {
        why = "inside the noread list";
        return RequestStep::AccessViolation;
    }
    // What passed the lists is what is tested and sent, never a path whose
    // ".." leads elsewhere.
    filePath = std::move(canonical);
    return RequestStep::CheckExists;
}

}  // namespace wexpost
