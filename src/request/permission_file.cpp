// The permission file: the first line whose requester key matches the
// requester admits it and gives its rights. The file is read anew for every
// request mail.
#include "request/permission_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/byte_coding.h"
#include "base/decimal.h"
#include "base/fido_address.h"
#include "core/settings.h"
#include "platform/system_files.h"
#include "request/byte_count.h"
#include "request/wildcard.h"

namespace wexpost {
namespace {

constexpr std::size_t kLineCapacity = 1023;  // longer lines are read in pieces
constexpr char kBlank = ' ';

// A line as it is searched: its line feed turned into a blank (a blank added
// when it has none, so that its last value ends too), all letters lower case.
std::string prepareLine(std::string piece) {
    if (!piece.empty() && piece.back() == '\n') piece.pop_back();
    piece.push_back(kBlank);
    return toLowerAscii(piece);
}

// A piece of a line longer than the line buffer: its last value may be cut.
bool isCutPiece(const std::string &piece) {
    return piece.size() == kLineCapacity && piece.back() != '\n';
}

// The value of `key` on a prepared line: from behind its "=" up to the next
// blank; the first occurrence counts. A key that must stand on its own counts
// only at the start of the line or behind a blank, so that "read=" is never
// taken from inside "noread=".
std::optional<std::string_view> valueOf(std::string_view line, std::string_view key,
                                        bool onItsOwn) {
    for (std::size_t at = line.find(key); at != std::string_view::npos;
         at = line.find(key, at + 1)) {
        if (onItsOwn && at > 0 && line[at - 1] != kBlank) continue;
        const std::size_t start = at + key.size();
        return line.substr(start, line.find(kBlank, start) - start);
    }
    return std::nullopt;
}

// "fido=": the pattern must match the whole printed origin "z:n/f.p", or the
// whole of it cut before its point, its node or its net. So "2:240/5" admits
// node 5 and its points but not node 50. An empty pattern admits everyone.
bool admitsDirect(std::string_view pattern, const NetAddress &origin) {
    if (pattern.empty()) return true;
    const std::string printed = formatAddress(origin);
    const std::string_view text = printed;
    if (matchesWildcard(pattern, text)) return true;
    for (const char cutBefore : {'.', '/', ':'}) {
        if (matchesWildcard(pattern, text.substr(0, text.find(cutBefore)))) return true;
    }
    return false;
}

// "rfc=": the pattern must match the whole reply address, in any case.
bool admitsGateway(std::string_view pattern, std::string_view replyAddress) {
    return matchesWildcard(pattern, replyAddress);
}

bool lineAdmits(std::string_view line, const RequestState &request) {
    const bool direct = request.requesterKind == RequesterKind::Direct;
    const std::optional<std::string_view> pattern =
        valueOf(line, direct ? "fido=" : "rfc=", /*onItsOwn=*/false);
    if (!pattern) return false;
    if (direct) {
        const MessageHeader *header = request.message ? request.message->header : nullptr;
        return header != nullptr && admitsDirect(*pattern, header->origin);
    }
    return admitsGateway(*pattern, request.replyAddress);
}

std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A read list as far as it was written whole. A list cut by its capacity or
// by the end of a line piece loses its last, incomplete entry: "c:\sysop\pub"
// cut to "c:\sysop" would admit more than the sysop wrote. (A cut noread
// entry forbids more, never less, and is kept.)
std::string completeReadList(std::string_view value, bool cutAtPieceEnd) {
    bool incomplete = cutAtPieceEnd;
    if (value.size() > kListCapacity) {
        incomplete = value[kListCapacity] != '|';
        value = value.substr(0, kListCapacity);
    }
    if (!incomplete) return std::string(value);
    const std::size_t lastSeparator = value.rfind('|');
    return std::string(
        value.substr(0, lastSeparator == std::string_view::npos ? 0 : lastSeparator));
}

void takeRights(std::string_view line, bool cutPiece, Permissions &permissions) {
    if (const auto value = valueOf(line, "read=", /*onItsOwn=*/true)) {
        // The prepared line ends in the blank that replaced its line end.
        const bool runsToPieceEnd = value->data() + value->size() == line.data() + line.size() - 1;
        permissions.readList = completeReadList(*value, cutPiece && runsToPieceEnd);
    }
    if (const auto value = valueOf(line, "noread=", /*onItsOwn=*/true))
        permissions.noReadList = cutToField(*value, kListCapacity);
    if (const auto value = valueOf(line, "drive=", /*onItsOwn=*/true))
        settings().drivePrefix = cutToField(*value, kDrivePrefixCapacity);
    if (const auto value = valueOf(line, "limit=", /*onItsOwn=*/true))
        permissions.byteLimit = clampToInt32(byteCount(*value, 1048576));  // "m": megabytes
    if (const auto value = valueOf(line, "maxlevel=", /*onItsOwn=*/true))
        permissions.maxLevel = clampToInt32(parseDecimal(*value));
}

}  // namespace

bool checkPermissions(const RequestState &request, Permissions &permissions) {
    permissions = Permissions{};  // the drive prefix is kept: it carries over

    const std::string &path = settings().permissionPath;
    if (path.empty()) return true;
    std::optional<InputFile> file = platform::openFile(path);
    if (!file) return true;  // no permission file: everyone is admitted

    while (std::optional<std::string> piece = file->readLine(kLineCapacity)) {
        const bool cutPiece = isCutPiece(*piece);
        const std::string line = prepareLine(std::move(*piece));
        if (!lineAdmits(line, request)) continue;
        takeRights(line, cutPiece, permissions);
        return true;  // the first matching line wins
    }
    return false;
}

}  // namespace wexpost
