// Little-endian integers inside records read from the file base. Each reader
// refuses a field that does not lie wholly within the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace wexpost {

inline std::optional<std::uint16_t> readUint16(std::span<const std::byte> bytes,
                                               std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2) return std::nullopt;
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[offset]) |
                                      std::to_integer<unsigned>(bytes[offset + 1]) << 8);
}

inline std::optional<std::int16_t> readInt16(std::span<const std::byte> bytes, std::size_t offset) {
    const std::optional<std::uint16_t> value = readUint16(bytes, offset);
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(*value);  // two's complement, as stored
}

}  // namespace wexpost
