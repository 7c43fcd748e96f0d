// CRC-32 as zlib, gzip, zip and the crc32 tool compute it: the IEEE 802.3
// polynomial, reflected, with the register started at and finished with
// all ones. "123456789" gives cbf43926.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wexpost {

class Crc32 {
public:
    // Adds bytes; the sum of several calls equals that of their bytes in one.
    void update(std::span<const std::byte> bytes);
    // The CRC of every byte added so far; more may be added afterwards.
    std::uint32_t value() const { return ~state_; }

private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace wexpost
