#include "reply/uuencode.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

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

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Two neighbouring bytes as one 16-bit load gives them, and two characters as
// one 16-bit store writes them, in this machine's byte order.
constexpr unsigned pairIndex(unsigned first, unsigned second) {
    return kLittleEndian ? first | second << 8 : first << 8 | second;
}
constexpr std::uint16_t charPair(unsigned first, unsigned second) {
    const auto c0 = static_cast<std::uint8_t>(kAlphabet[first & 0x3F]);
    const auto c1 = static_cast<std::uint8_t>(kAlphabet[second & 0x3F]);
    return static_cast<std::uint16_t>(kLittleEndian ? c0 | c1 << 8 : c0 << 8 | c1);
}

// A group b0 b1 b2 is written as two character pairs, each looked up by a
// 16-bit load of two of its bytes: head[b0 b1] gives the first two
// characters, tail[b1 b2] the last two. Indexing by whole bytes needs no
// shifts or masks, so a group costs two loads, two lookups and two stores.
// Built on first use: 256 KiB that a compiler would refuse to evaluate as a
// constant expression.
struct PairTables {
    PairTables() {
        for (unsigned first = 0; first < 256; ++first) {
            for (unsigned second = 0; second < 256; ++second) {
                const unsigned index = pairIndex(first, second);
                head[index] = charPair(first >> 2, (first & 0x03) << 4 | second >> 4);
                tail[index] = charPair((first & 0x0F) << 2 | second >> 6, second);
            }
        }
    }
    std::array<std::uint16_t, 65536> head;
    std::array<std::uint16_t, 65536> tail;
};

const PairTables &pairTables() {
    static const PairTables tables;
    return tables;
}

std::uint16_t load16(const std::uint8_t *bytes) {
    std::uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void store16(char *out, std::uint16_t chars) { std::memcpy(out, &chars, sizeof chars); }

// The groups of a full line, unrolled at compile time: no branch per group.
template <std::size_t... Group>
void encodeFullGroups(const PairTables &tables, const std::uint8_t *in, char *out,
                      std::index_sequence<Group...>) {
    ((store16(out + 4 * Group, tables.head[load16(in + 3 * Group)]),
      store16(out + 4 * Group + 2, tables.tail[load16(in + 3 * Group + 1)])),
     ...);
}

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
    if (bytes.size() == kLineBytes) return encodeLines(bytes, out);
    // A short line ends a file: once per file, so plain code will do.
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

char *encodeLines(std::span<const std::uint8_t> bytes, char *out) {
    const PairTables &tables = pairTables();
    const std::uint8_t *in = bytes.data();
    const std::size_t fullLines = bytes.size() / kLineBytes;
    for (std::size_t line = 0; line < fullLines; ++line) {
        out[0] = kAlphabet[kLineBytes];
        encodeFullGroups(tables, in, out + 1, std::make_index_sequence<kLineBytes / 3>{});
        out[kMaxLineChars - 1] = '\r';
        in += kLineBytes;
        out += kMaxLineChars;
    }
    const std::size_t rest = bytes.size() % kLineBytes;
    return rest == 0 ? out : encodeLine(bytes.last(rest), out);
}

}  // namespace wexpost
