// The permission file: who may use the robot, and with which rights.
#pragma once

#include "core/permissions.h"
#include "core/request_state.h"

namespace wexpost {

// Resets `permissions`, then reads the permission file for the first line
// whose requester key matches the requester and takes its rights (and may set
// the drive prefix of Settings). Returns true when the requester is admitted:
// a matching line, or no permission file that can be opened.
bool checkPermissions(const RequestState &request, Permissions &permissions);

}  // namespace wexpost
