// The descriptions of a file area's files: those of the FILES.BBS in its
// download directory (base/files_bbs.h), kept between request mails while
// that file stays as it was read (core/file_cache.h), like the permission
// file and the file index.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files_bbs.h"
#include "request/containment.h"
#include "request/trigram_index.h"

namespace wexpost {

// Bytes of a FILES.BBS that are read; the rest of a longer one is not.
inline constexpr std::size_t kFilesBbsReadLimit = 16 * 1024 * 1024;

struct Description {
    std::string firstLine;   // as shown
    std::string searchText;  // every line, in lower case, joined by blanks
};

// The descriptions of one area, by file name in any case; the first entry
// of a name counts.
class AreaDescriptions {
public:
    explicit AreaDescriptions(const std::vector<FileDescription> &entries);

    // The description of a file by its name in lower case; null when
    // FILES.BBS has none. The search begins at `from` and leaves it where
    // the next one may begin: names asked for in increasing order are all
    // found in one pass over the descriptions.
    const Description *find(std::string_view key, std::size_t &from) const;

    // The descriptions' search texts, numbered in the order of their names,
    // indexed for a find (built at its first use).
    const TrigramIndex &texts() const;
    // The name, in lower case, of the description numbered `number`.
    std::string_view keyAt(std::size_t number) const { return entries_[number].key; }

private:
    struct Entry {
        std::string key;  // the name in lower case
        Description description;
    };
    std::vector<Entry> entries_;  // by key
    mutable std::unique_ptr<TrigramIndex> texts_;
};

// Learns which kept FILES.BBS changed since the last call (one system call
// when none did). A listing calls it once before it asks descriptionsOf:
// what descriptionsOf serves without a look is as of that call.
void noteDescriptionChanges();

// The descriptions of the area whose download directory is `downloadPath`
// (a system path ending in its separator): those of its FILES.BBS (the name
// in any case), read only when that file lies within the area by `areaRules`
// (rulesForArea, asked for only when the file must be read). Null when there
// is no such file that can be read. What was read is used again, without
// opening the file, while a look at the path finds the very file it was
// read from with the same identity: the same bytes, neither moved nor
// linked anew since they were found to lie within the area. Once a look
// found it so, it is used without a look while a watch of its path
// (platform/path_watch.h) reports no change, as of the last
// noteDescriptionChanges().
std::shared_ptr<const AreaDescriptions> descriptionsOf(
    std::string_view downloadPath, const std::function<const AccessRules &()> &areaRules);

}  // namespace wexpost
