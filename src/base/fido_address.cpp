/*
 * Converts between address text and four 16-bit numbers. The strict reader hands each piece to
 * parseWord and fails if one is refused; the lenient reader uses parseDecimal and puts 0 where a
 * separator is missing. Both formatters build on putNode, which writes into the caller's stack
 * buffer without a terminating NUL, so the returned end pointer marks the length.
 */
#include "base/fido_address.h"

#include <charconv>

#include "base/decimal.h"

namespace wexpost {

std::optional<NetAddress> parseAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::size_t slash = text.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon)
        return std::nullopt;
    // The search starts at the slash, so a dot further left stays in the zone or net, where
    // parseWord refuses it.
    std::size_t dot = text.find('.', slash);
    const std::string_view nodeText = text.substr(
        slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1);
    const auto zone = parseWord(text.substr(0, colon));
    const auto net = parseWord(text.substr(colon + 1, slash - colon - 1));
    const auto node = parseWord(nodeText);
    // A missing point means 0, but a dot with nothing behind it is refused, as parseWord rejects
    // empty text.
    const auto point = dot == std::string_view::npos ? std::optional<std::uint16_t>(0)
                                                     : parseWord(text.substr(dot + 1));
    if (!zone || !net || !node || !point) return std::nullopt;
    return NetAddress{*zone, *net, *node, *point};
}

NetAddress parseAddressLeniently(std::string_view text) {
    auto numberBehind = [text](char separator) -> std::uint16_t {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) return 0;
        // Parsing stops at the next separator, so in "2:240/5.3" the text behind ':' gives 240.
        // The cast keeps the low 16 bits: 65537 becomes 1.
        return static_cast<std::uint16_t>(parseDecimal(text.substr(at + 1)));
    };
    return NetAddress{static_cast<std::uint16_t>(parseDecimal(text)), numberBehind(':'),
                      numberBehind('/'), numberBehind('.')};
}

namespace {

// "zone:net/node.point" at its longest: four 16-bit numbers and three separators.
constexpr std::size_t kAddressCapacity = 4 * 5 + 3;

// Writes "zone:net/node" at out (room for kAddressCapacity characters);
// returns the position behind it. Every reply's MSGID and every "fido="
// line of the permission file pass here: one buffer, no temporaries.
char *putNode(char *out, const NetAddress &address) {
    // The results of to_chars need no check: the longest "zone:net/node" takes 17 of the 23
    // characters, which leaves six for the dot and a five-digit point.
    char *const end = out + kAddressCapacity;
    out = std::to_chars(out, end, address.zone).ptr;
    *out++ = ':';
    out = std::to_chars(out, end, address.net).ptr;
    *out++ = '/';
    return std::to_chars(out, end, address.node).ptr;
}

}  // namespace

std::string formatAddress(const NetAddress &address) {
    char text[kAddressCapacity];
    char *end = putNode(text, address);
    *end++ = '.';
    // The address 65535:65535/65535.65535 fills the buffer exactly.
    end = std::to_chars(end, text + sizeof text, address.point).ptr;
    return std::string(text, end);
}

std::string formatNode(const NetAddress &address) {
    char text[kAddressCapacity];
    return std::string(text, putNode(text, address));
}

bool sameAddress(const NetAddress &a, const NetAddress &b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

}  // namespace wexpost
