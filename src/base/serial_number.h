// The serial numbers of MSGIDs (FTS-0009): 32 bits, printed as 8 hexadecimal
// digits, that must not repeat on the sending system for years. They wrap
// from ffffffff to 00000001; 0 is never used, since some programs read it as
// "no serial".
#pragma once

#include <cstdint>

namespace wexpost {

// The serial after `serial`; ffffffff is followed by 1.
constexpr std::uint32_t serialAfter(std::uint32_t serial) {
    return serial == 0xFFFFFFFFu ? 1u : serial + 1u;
}

// Whether `a` comes after `b` in the wrapping order: within the half of the
// range ahead of `b`.
constexpr bool serialFollows(std::uint32_t a, std::uint32_t b) {
    return a != b && static_cast<std::uint32_t>(a - b) < 0x80000000u;
}

// How many serials lie from `first` up to `end`, `end` not counted (the 0
// skipped where the range wraps); both serials, `end` following `first` or
// equal to it.
constexpr std::uint32_t serialsFrom(std::uint32_t first, std::uint32_t end) {
    const std::uint32_t raw = end - first;
    return end < first ? raw - 1u : raw;
}

// The serial `count` places after `serial` (0 skipped); `count` below 2^31.
constexpr std::uint32_t serialAdvance(std::uint32_t serial, std::uint32_t count) {
    const std::uint64_t raw = std::uint64_t{serial} + count;
    return static_cast<std::uint32_t>(raw >= 0x100000000ull ? raw + 1u : raw);
}

// Hands out serials, each at most once: from a block that the host reserved
// while the block lasts, else from the clock.
class SerialSource {
public:
    // The `count` serials from `first` on are this source's to hand out.
    // Serials of the block that do not follow the last one handed out are
    // skipped, so a block never takes a source back.
    void takeBlock(std::uint32_t first, std::uint32_t count);

    // The next serial: the block's next one while any is left; after the
    // block, or without one, `seconds` (the clock) when it follows every
    // serial handed out, else the one after the last. Never 0.
    std::uint32_t next(std::uint32_t seconds);

    // Serials of the block not yet handed out.
    std::uint32_t blockLeft() const { return blockLeft_; }

private:
    std::uint32_t blockNext_ = 0;
    std::uint32_t blockLeft_ = 0;
    std::uint32_t last_ = 0;  // 0: none handed out yet
};

}  // namespace wexpost
