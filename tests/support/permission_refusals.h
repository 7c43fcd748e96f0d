// Each refusal the robot makes of a permission-file line, as a line that
// admits every FidoNet requester: the plug-in's tests prove the robot
// refuses it, check's tests that check reports it, with file and line.
#pragma once

#include <string>
#include <vector>

#include "base/permission_grammar.h"

namespace wexpost::testing {

struct RefusalCase {
    const char *name;
    std::string line;  // without its line end
    PermissionRefusal refusal;
    const char *reason;  // as the robot's log line gives it
};

inline std::vector<RefusalCase> permissionRefusalCases() {
    return {
        {"OverTheBound",
         "fido=* read=c:\\pub x=" + std::string(kPermissionLineBound, 'x') + " limit=1m",
         PermissionRefusal::OverTheBound, "it is longer than 65536 characters"},
        {"NulByte", std::string("fido=* read=c:\\pub") + '\0' + "x limit=1m",
         PermissionRefusal::NulByte, "it holds a NUL byte"},
        {"LongReadList", "fido=* read=c:\\pub|" + std::string(600, 'p') + " limit=1m",
         PermissionRefusal::LongReadList, "its read list is longer than 511 characters"},
        {"LongNoReadList", "fido=* read=c:\\pub noread=c:\\" + std::string(510, 'n') + " limit=1m",
         PermissionRefusal::LongNoReadList, "its noread list is longer than 511 characters"},
        {"LongDrive", "fido=* read=c:\\pub drive=c:" + std::string(98, 'd') + " limit=1m",
         PermissionRefusal::LongDrive, "its drive is longer than 99 characters"},
    };
}

// The permission file of a case: a line for another zone, then the case's.
inline constexpr int kRefusedLine = 2;
inline std::string permissionFileRefusing(const RefusalCase &c) {
    return "fido=3:* read=c:\\pub limit=1m\n" + c.line + "\n";
}

}  // namespace wexpost::testing
