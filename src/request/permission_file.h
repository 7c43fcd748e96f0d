// The permission file: who may use the robot, and with which rights.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/permission_grammar.h"
#include "core/permissions.h"
#include "core/request_state.h"

namespace wexpost {

// The requester as the permission file sees it.
struct Requester {
    RequesterKind kind = RequesterKind::Direct;
    NetAddress origin{};            // a direct requester's address
    std::string_view replyAddress;  // a gateway requester's mail address
};

// What the permission file says about a requester.
struct PermissionVerdict {
    enum class Kind {
        Admitted,     // the first matching line gives `rights` (and `drivePrefix`)
        NoLine,       // no line matches
        LineRefused,  // the first line that matches (or may match) cannot be applied whole
    };
    Kind kind = Kind::NoLine;
    Permissions rights;                      // Admitted
    std::optional<std::string> drivePrefix;  // Admitted, when the line sets one
    std::size_t line = 0;                    // the deciding line, counted from 1
    std::string_view fault;                  // LineRefused: why
};

// Decides from the lines that `nextLine` hands out (nullopt at the end),
// stopping at the first line that matches. A line that matches but that the
// grammar refuses (base/permission_grammar.h: a NUL byte, a list or drive
// too long) is refused, never cut; so is a line over the bound unless the
// part read shows its requester key does not match. Reads no file and no
// setting.
PermissionVerdict decidePermissions(const std::function<std::optional<PermissionLine>()> &nextLine,
                                    const Requester &requester);

// The same over the whole text of a permission file (lines end in a line
// feed; a carriage return before it is dropped).
PermissionVerdict decidePermissions(std::string_view fileText, const Requester &requester);

// Resets `permissions`, then reads the permission file for the first line
// whose requester key matches the requester and takes its rights (and may set
// the drive prefix of Settings). Returns true when the requester is admitted:
// a matching line applied whole, or no permission file that can be opened. A
// matching line that cannot be applied whole refuses the requester, with a
// log line that names it.
bool checkPermissions(const RequestState &request, Permissions &permissions);

}  // namespace wexpost
