#include "reply/uuencode.h"

#include <array>

namespace wexpost {
namespace {

// Index: a 6-bit value. 0 is the grave accent instead of the blank that
// 0x20 + 0 would give; 1 to 63 are 0x21 to 0x5F.
constexpr std::array<char, 64> kAlphabet = [] {
    std::array<char, 64> table{};
    table[0] = '`';
    for (unsigned value = 1; value < 64; ++value) table[value] = static_cast<char>(0x20 + value);
    return table;
}();

}  // namespace

char encodeValue(unsigned value) { return kAlphabet[value & 0x3F]; }

char *encodeGroup(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, char *out) {
    out[0] = encodeValue(static_cast<unsigned>(b0 >> 2));
    out[1] = encodeValue(static_cast<unsigned>(((b0 & 0x03) << 4) | (b1 >> 4)));
    out[2] = encodeValue(static_cast<unsigned>(((b1 & 0x0F) << 2) | (b2 >> 6)));
    out[3] = encodeValue(static_cast<unsigned>(b2 & 0x3F));
    return out + 4;
}

char *encodeLine(std::span<const std::uint8_t> bytes, char *out) {
    if (bytes.size() > kLineBytes) bytes = bytes.first(kLineBytes);
    const std::size_t n = bytes.size();
    *out++ = encodeValue(static_cast<unsigned>(n));
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) out = encodeGroup(bytes[i], bytes[i + 1], bytes[i + 2], out);
    if (i < n) {
        const std::uint8_t b1 = i + 1 < n ? bytes[i + 1] : 0;
        out = encodeGroup(bytes[i], b1, 0, out);
    }
    *out++ = '\r';
    return out;
}

}  // namespace wexpost
