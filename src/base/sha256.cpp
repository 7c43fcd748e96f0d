/*
 * Computes a SHA-256 digest over bytes that may arrive in pieces of any size. update() gathers
 * them into 64-byte blocks and hands each full block to compress(), which folds it into the
 * running state; finish() pads what is left, compresses it and writes the state out as the digest.
 * Between calls to update() fewer than 64 bytes wait in the buffer, and both functions rely on
 * that. finish() does not reset the state or the length, so an object serves for one message.
 */
#include "base/sha256.h"

#include <algorithm>
#include <bit>

namespace wexpost {
namespace {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u,
};

constexpr std::size_t kBlockBytes = 64;

// Assembled byte by byte, so the result depends neither on the machine's byte order nor on the
// input's alignment.
std::uint32_t loadBe32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

}  // namespace

// Reads exactly 64 bytes from `block`, which may be the buffer or the caller's own input.
void Sha256::compress(const std::uint8_t *block) {
    std::array<std::uint32_t, 64> w;
    for (std::size_t i = 0; i < 16; ++i) w[i] = loadBe32(block + 4 * i);
    // Each further word is built from those 2, 7, 15 and 16 places back, so they must be filled in
    // ascending order.
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 =
            std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The order of these moves matters: going from h down to a, each variable takes its
        // neighbour's old value before that neighbour is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256::update(std::span<const std::byte> bytes) {
    const auto *in = reinterpret_cast<const std::uint8_t *>(bytes.data());
    std::size_t left = bytes.size();
    length_ += left;
    if (buffered_ > 0) {
        const std::size_t taken = std::min(left, kBlockBytes - buffered_);
        std::copy_n(in, taken, block_.data() + buffered_);
        buffered_ += taken;
        in += taken;
        left -= taken;
        if (buffered_ < kBlockBytes) return;
        compress(block_.data());
        buffered_ = 0;
    }
    // Whole blocks straight from the input, without a copy.
    for (; left >= kBlockBytes; in += kBlockBytes, left -= kBlockBytes) compress(in);
    // The buffer is empty here, so the remaining 0 to 63 bytes go to its start.
    std::copy_n(in, left, block_.data());
    buffered_ = left;
}

Sha256::Digest Sha256::finish() {
    // The padding: a one bit, zeros up to 8 bytes short of a block, the
    // message's length in bits, big-endian.
    const std::uint64_t bits = length_ * 8;
    block_[buffered_++] = 0x80;
    // The length needs the last 8 bytes of a block. With 55 bytes waiting, the marker makes 56 and
    // the length still fits; with 56 it makes 57, so this block is filled with zeros and the
    // length goes into another.
    if (buffered_ > kBlockBytes - 8) {
        std::fill(block_.begin() + static_cast<std::ptrdiff_t>(buffered_), block_.end(), 0);
        compress(block_.data());
        buffered_ = 0;
    }
    std::fill(block_.begin() + static_cast<std::ptrdiff_t>(buffered_), block_.end() - 8, 0);
    for (std::size_t i = 0; i < 8; ++i)
        block_[kBlockBytes - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(block_.data());
    buffered_ = 0;

    Digest digest;
    for (std::size_t i = 0; i < state_.size(); ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    return digest;
}

}  // namespace wexpost
