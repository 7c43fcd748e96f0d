// The permission file: who may use the robot, and with which rights.
#pragma once

#include <cstdint>
#include <string>

#include "host/request_state.h"

namespace wexpost {

inline constexpr std::size_t kListCapacity = 511;  // characters of a read or noread list

// The rights of the current requester, for one request mail.
struct Permissions {
    std::string readList = "|";    // path prefixes that may be read, '|'-separated
    std::string noReadList = "|";  // path prefixes that may not be read
    std::int32_t byteLimit = 0;    // most bytes all files of one mail may total
    std::int32_t maxLevel = -1;    // highest file-area level; -1 admits none
};

// Resets `permissions`, then reads the permission file for the first line
// whose requester key matches the requester and takes its rights (and may set
// the drive prefix of Settings). Returns true when the requester is admitted:
// a matching line, or no permission file that can be opened.
bool checkPermissions(const RequestState &request, Permissions &permissions);

}  // namespace wexpost
