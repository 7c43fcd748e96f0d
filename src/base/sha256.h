// SHA-256 (FIPS 180-4), the digest that sha256sum prints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace wexpost {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    // Adds bytes; the digest of several calls equals that of their bytes in one.
    void update(std::span<const std::byte> bytes);
    // The digest of every byte added. Ends the message: nothing may be added
    // afterwards.
    Digest finish();

private:
    void compress(const std::uint8_t *block);

    std::array<std::uint32_t, 8> state_{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                        0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::array<std::uint8_t, 64> block_{};  // bytes not yet compressed
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes added, of which the padding states the bit count
};

}  // namespace wexpost
