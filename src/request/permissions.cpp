/*
 * Admits every requester with default rights, whatever the mail holds.
 */
#include "request/permissions.h"

namespace wexpost {

bool checkPermissions(const RequestState &, Permissions &permissions) {
    permissions = Permissions{};
    return true;
}

}  // namespace wexpost
