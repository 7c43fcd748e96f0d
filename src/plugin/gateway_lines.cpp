/*
 * Reads the two control lines that tell where replies to gateway mail go. parseReplyLines cuts the
 * control text at each ^A, offers the pieces to controlValue until both keywords have been found,
 * and holds the values as views into that text. Address, node and name are then checked, and only
 * when all pass are they assigned to the request, so a failed check leaves the three fields
 * cleared.
 */
#include "plugin/gateway_lines.h"

#include <algorithm>
#include <optional>

#include "base/ascii.h"
#include "base/fido_address.h"

namespace wexpost {
namespace {

constexpr std::size_t kReplyFieldCapacity = 255;
constexpr std::string_view kBlanks = " \t";

// For " a b " the first kept index is 1 and the last is 3, which gives "a b". Text of blanks alone
// returns early, so the last search is sure to find a character.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool isDomainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// "zone:net/node", ".point" optional, "@domain" optional: the gateway's
// address in 3D, 4D or 5D form. The domain names the network and is not
// kept: replies go to the gateway's node whatever network it names.
std::optional<NetAddress> gatewayAddress(std::string_view text) {
    // "2:240/99@fidonet" splits into domain "fidonet" and "2:240/99" for parseAddress. A second
    // "@" falls into the domain part, where isDomainCharacter refuses it, as is a bare "@" with
    // nothing behind it.
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        const std::string_view domain = text.substr(at + 1);
        if (domain.empty() || !std::all_of(domain.begin(), domain.end(), isDomainCharacter))
            return std::nullopt;
        text = text.substr(0, at);
    }
    return parseAddress(text);
}

bool isNameText(std::string_view name) {
    return name.size() <= kReplyFieldCapacity && std::none_of(name.begin(), name.end(), [](char c) {
               return static_cast<unsigned char>(c) < ' ' || c == '\x7F';
           });
}

}  // namespace

bool isPlainMailAddress(std::string_view text) {
    constexpr std::string_view kForbidden = ",<>()\"'\\:;[]%!";
    const std::size_t at = text.find('@');
    // The npos test must stand before the sums with at + 1, because npos + 1 wraps to 0. Empty
    // text has no "@" and is refused here too.
    if (text.size() > kReplyFieldCapacity || at == 0 || at == std::string_view::npos ||
        at + 1 == text.size() || text.find('@', at + 1) != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [&](char c) {
        // Bytes from 0x80 up fail one of the two comparisons whether char is signed or not.
        return c > ' ' && c < '\x7F' && kForbidden.find(c) == std::string_view::npos;
    });
}

std::optional<std::string_view> controlValue(std::string_view line, std::string_view keyword) {
    if (!startsWithIgnoreCase(line, keyword)) return std::nullopt;
    std::string_view rest = line.substr(keyword.size());
    if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
    } else if (!rest.empty() && kBlanks.find(rest.front()) == std::string_view::npos) {
        return std::nullopt;  // a longer keyword
    }
    // A keyword alone on its line gives an empty value, not nullopt, so parseReplyLines counts
    // that line as the first and a later one cannot replace it.
    return trimmed(rest);
}

ReplyLines parseReplyLines(const char *controlInfo, RequestState &request) {
    request.replyAddress.clear();
    request.replyToName.clear();
    request.replyToAddress = NetAddress{};
    if (controlInfo == nullptr) return ReplyLines::NoAddress;

    std::optional<std::string_view> address;
    std::optional<std::string_view> replyTo;
    std::string_view rest(controlInfo);
    while (!rest.empty() && (!address || !replyTo)) {
        // Each pass stops in front of the next ^A, and this step removes it on the following pass;
        // without it the loop would stand still.
        if (rest.front() == '\x01') rest.remove_prefix(1);
        const std::size_t end = std::min(rest.find('\x01'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end);
        if (!address) address = controlValue(line, "REPLYADDR");
        if (!replyTo) replyTo = controlValue(line, "REPLYTO");
    }

    // The address ends at the first blank; the name is the rest, its words
    // with the blanks between them.
    const std::size_t blank = replyTo ? replyTo->find_first_of(kBlanks) : std::string_view::npos;
    const std::string_view name =
        blank == std::string_view::npos ? std::string_view{} : trimmed(replyTo->substr(blank));
    // From here the order of the tests decides which fault is reported when there are several. A
    // name that is not empty also proves that replyTo has a value and blank a position, which the
    // substr for the gateway relies on.
    if (!address || address->empty()) return ReplyLines::NoAddress;
    if (name.empty()) return ReplyLines::NoReplyTo;
    if (!isPlainMailAddress(*address)) return ReplyLines::BadAddress;
    const std::optional<NetAddress> gateway = gatewayAddress(replyTo->substr(0, blank));
    if (!gateway || !isNameText(name)) return ReplyLines::BadReplyTo;

    request.replyAddress = *address;
    request.replyToAddress = *gateway;
    request.replyToName = name;
    return ReplyLines::Complete;
}

}  // namespace wexpost
