/*
 * Works out the paths of flow files and busy flags from a node's address, as text alone and
 * without touching the disk. The flavour from flowFlavour() becomes the first letter of the
 * extension, which busyFlagPath() then replaces.
 */
#include "host/outbound/outbound.h"

#include <cstdio>
#include <string>

namespace wexpost::host {
namespace {

std::string hex(unsigned value, int digits) {
    char text[16];
    // `digits` is a least width, filled with zeros: hex(240, 4) gives "00f0", and a larger value
    // is not cut.
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

}  // namespace

char flowFlavour(std::uint16_t attributes) {
    // Hold is tested first, so a message marked both hold and crash gets 'h'.
    if (attributes & WEXPOST_ATTR_HOLD) return 'h';
    if (attributes & WEXPOST_ATTR_CRASH) return 'c';
    return 'f';
}

std::filesystem::path flowFilePath(const std::filesystem::path &outbound, std::uint16_t ownZone,
                                   const NetAddress &node, char flavour) {
    // "/srv/out/" and "/srv/out" name the same outbound; the zone's
    // directory is a sibling, so the name must not end in a separator.
    std::string base = outbound.string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (node.zone != 0 && node.zone != ownZone) {
        base += '.';
        base += hex(node.zone, 3);
    }
    // Node 2:240/500 gives "00f001f4"; its point 3 with flavour 'h' lies at
    // "00f001f4.pnt/00000003.hlo".
    const std::string nodeName = hex(node.net, 4) + hex(node.node, 4);
    const std::string extension = std::string(".") + flavour + "lo";
    const std::filesystem::path zone(base);
    if (node.point == 0) return zone / (nodeName + extension);
    return zone / (nodeName + ".pnt") / (hex(node.point, 8) + extension);
}

std::filesystem::path busyFlagPath(const std::filesystem::path &flowFile) {
    // "00f001f4.hlo" and "00f001f4.clo" both lead to "00f001f4.bsy", so one flag covers a node's
    // flow files of every flavour.
    std::filesystem::path flag = flowFile;
    return flag.replace_extension(".bsy");
}

}  // namespace wexpost::host
