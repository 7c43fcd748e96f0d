// libFuzzer target: the permission file. The first bytes choose the requester
// (direct or through the gateway, its address or reply address, and whether
// the first line is stretched past the line bound); the rest is the file. The
// file's text and the file on disk, read line by line as a request reads it,
// must give the same verdict.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/request_state.h"
#include "core/settings.h"
#include "request/permission_file.h"
#include "require.h"
#include "support/temp_dir.h"

namespace {

using fuzzing::require;

using namespace wexpost;

std::uint16_t word(const uint8_t *at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr std::size_t kChoice = 9;  // kind and stretch, then zone, net, node, point
    if (size < kChoice) return 0;
    const bool gateway = (data[0] & 1) != 0;
    const bool stretch = (data[0] & 2) != 0;
    const NetAddress origin{word(data + 1), word(data + 3), word(data + 5), word(data + 7)};
    std::string_view rest(reinterpret_cast<const char *>(data + kChoice), size - kChoice);

    std::string replyAddress;
    if (gateway) {
        const std::size_t end = rest.find('\n');
        replyAddress = std::string(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    std::string text(rest);
    // Lines near the bound: a run of blanks that takes the first line to
    // about the bound, less or more by the first byte's upper bits.
    if (stretch) text.insert(0, kPermissionLineBound - 64 + (data[0] >> 2), ' ');

    const Requester requester{gateway ? RequesterKind::Gateway : RequesterKind::Direct, origin,
                              replyAddress};
    const PermissionVerdict verdict = decidePermissions(text, requester);
    require(verdict.kind == PermissionVerdict::Kind::NoLine || verdict.line > 0, "a deciding line");
    if (verdict.kind == PermissionVerdict::Kind::Admitted) {
        require(verdict.rights.readList.size() <= kListCapacity &&
                    verdict.rights.noReadList.size() <= kListCapacity,
                "lists fit their capacity");
        require(!verdict.drivePrefix || verdict.drivePrefix->size() <= kDrivePrefixCapacity,
                "the drive fits its capacity");
    }
    if (verdict.kind == PermissionVerdict::Kind::LineRefused)
        require(!verdict.fault.empty(), "a refused line has a reason");

    // The same file read from disk, as a request reads it.
    static const testing::TempDir dir;
    const std::string path = dir.write("wexpost.prm", text);
    Settings &s = settings();
    s = Settings{};
    s.permissionPath = path;
    MessageHeader header{};
    header.origin = origin;
    NetMessageRecord record{};
    record.header = &header;
    RequestState request;
    request.message = &record;
    request.requesterKind = requester.kind;
    request.replyAddress = replyAddress;
    Permissions permissions;
    const bool admitted = checkPermissions(request, permissions);
    require(admitted == (verdict.kind == PermissionVerdict::Kind::Admitted),
            "the file on disk gives the same verdict");
    if (admitted) {
        require(permissions.readList == verdict.rights.readList &&
                    permissions.noReadList == verdict.rights.noReadList &&
                    permissions.byteLimit == verdict.rights.byteLimit &&
                    permissions.maxLevel == verdict.rights.maxLevel,
                "the file on disk gives the same rights");
        require(s.drivePrefix == verdict.drivePrefix.value_or(""), "and the same drive");
    }
    return 0;
}
