#include "base/crc32.h"

#include <array>

namespace wexpost {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;  // 0x04C11DB7 with its bits reversed

// The register after shifting out the eight bits of each byte value, one
// entry per value: one lookup per byte instead of eight shifts.
constexpr std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        std::uint32_t crc = value;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1;
        table[value] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = makeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);

}  // namespace

void Crc32::update(std::span<const std::byte> bytes) {
    std::uint32_t crc = state_;
    for (const std::byte b : bytes)
        crc = kTable[(crc ^ static_cast<std::uint32_t>(b)) & 0xFFu] ^ (crc >> 8);
    state_ = crc;
}

}  // namespace wexpost
