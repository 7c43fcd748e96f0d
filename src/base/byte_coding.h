// Binary records as the system stores them: little-endian integers and
// NUL-terminated text fields of fixed width, inside byte buffers. Readers
// refuse a field that does not lie wholly inside the buffer instead of
// reading past it; writers write nothing where a field does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wexpost {

// The 16-bit value at `offset`; nullopt when fewer than 2 bytes remain there.
inline std::optional<std::uint16_t> loadLe16(std::string_view bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2) return std::nullopt;
    const auto low = static_cast<unsigned char>(bytes[offset]);
    const auto high = static_cast<unsigned char>(bytes[offset + 1]);
    return static_cast<std::uint16_t>(low | (high << 8));
}

// The 16-bit value at `offset` read as two's complement, as stored.
inline std::optional<std::int16_t> loadLeInt16(std::string_view bytes, std::size_t offset) {
    const std::optional<std::uint16_t> value = loadLe16(bytes, offset);
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(*value);
}

// Stores the 16-bit value at `offset`; false, writing nothing, when the field
// does not fit.
inline bool storeLe16(std::span<char> bytes, std::size_t offset, std::uint16_t value) {
    if (offset > bytes.size() || bytes.size() - offset < 2) return false;
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
    return true;
}

// The text of a NUL-terminated field of `width` bytes at `offset`: up to its
// first NUL, or the whole field when it has none. nullopt when the field does
// not lie wholly inside the buffer.
inline std::optional<std::string_view> loadField(std::string_view bytes, std::size_t offset,
                                                 std::size_t width) {
    if (offset > bytes.size() || bytes.size() - offset < width) return std::nullopt;
    const std::string_view field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

// Stores text into a field of `width` bytes: at most width - 1 characters (and
// none from an embedded NUL on), zeros to the end of the field. False, writing
// nothing, when the field does not fit.
inline bool storeField(std::span<char> bytes, std::size_t offset, std::size_t width,
                       std::string_view text) {
    if (width == 0 || offset > bytes.size() || bytes.size() - offset < width) return false;
    text = text.substr(0, text.find('\0'));
    if (text.size() > width - 1) text = text.substr(0, width - 1);
    for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = i < text.size() ? text[i] : '\0';
    return true;
}

// The text as a field of `capacity` characters holds it: at most `capacity`
// characters, and none from an embedded NUL on.
inline std::string cutToField(std::string_view text, std::size_t capacity) {
    text = text.substr(0, capacity);
    return std::string(text.substr(0, text.find('\0')));
}

// The text of a NUL-terminated field that is a whole character array.
template <std::size_t N>
std::string_view loadField(const char (&field)[N]) {
    return *loadField(std::string_view(field, N), 0, N);
}

// Stores text into a field that is a whole character array, as above.
template <std::size_t N>
void storeField(char (&field)[N], std::string_view text) {
    storeField(std::span<char>(field), 0, N, text);
}

}  // namespace wexpost
