// The rights of the current requester, as the permission file gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/permission_grammar.h"

namespace wexpost {

inline constexpr std::size_t kListCapacity = kPermissionListCapacity;

// The rights of the current requester, for one request mail.
struct Permissions {
    std::string readList = "|";    // path prefixes that may be read, '|'-separated
    std::string noReadList = "|";  // path prefixes that may not be read
    std::int32_t byteLimit = 0;    // most bytes all files of one mail may total
    std::int32_t maxLevel = -1;    // highest file-area level; -1 admits none
    std::int64_t dailyBytes = -1;  // most bytes of files a day ("dailybytes="); -1: no quota
    std::int64_t dailyMails = -1;  // most request mails answered a day ("dailymails="); -1: none
};

}  // namespace wexpost
