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
#include <unordered_map>
#include <vector>

#include "base/files_bbs.h"
#include "request/containment.h"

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
    // FILES.BBS has none.
    const Description *find(std::string_view key) const;

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    std::unordered_map<std::string, Description, KeyHash, std::equal_to<>> byKey_;
};

// The descriptions of the area whose download directory is `downloadPath`
// (a system path ending in its separator): those of its FILES.BBS (the name
// in any case), read only when that file lies within the area by `areaRules`
// (rulesForArea). Null when there is no such file that can be read.
std::shared_ptr<const AreaDescriptions> descriptionsOf(std::string_view downloadPath,
                                                       const AccessRules &areaRules);

}  // namespace wexpost
