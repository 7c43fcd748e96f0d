// The classic uuencode line format: a length character, four characters for
// every group of three input bytes, a carriage return. The value 0 is written
// as the grave accent, so encoded text never holds a blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wexpost {

inline constexpr std::size_t kLineBytes = 45;     // input bytes of a full line
inline constexpr std::size_t kMaxLineChars = 62;  // a full line with its line end

// Characters that encodeLine writes for a line of n input bytes, line end included.
constexpr std::size_t encodedLineLength(std::size_t n) { return 1 + 4 * ((n + 2) / 3) + 1; }

// Characters that encodeLines writes for n input bytes.
constexpr std::size_t encodedLinesLength(std::size_t n) {
    return n / kLineBytes * kMaxLineChars +
           (n % kLineBytes != 0 ? encodedLineLength(n % kLineBytes) : 0);
}

// What a line of n input bytes adds to a part's running count: (n / 3) * 4 + 1,
// 61 for a full line. It decides where parts are cut, nothing else.
constexpr std::uint32_t lineWeight(std::size_t n) {
    return static_cast<std::uint32_t>(n / 3 * 4 + 1);
}

// The character of a 6-bit value (higher bits are ignored).
char encodeValue(unsigned value);

// Writes the four characters of the bytes b0, b1, b2 at out and returns the
// position behind them.
char *encodeGroup(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, char *out);

// Writes one line for up to 45 bytes (more are ignored): the length
// character, the groups (bytes missing from the last group count as zero) and
// a carriage return. No bytes give the empty line "`\r". out must hold
// encodedLineLength(bytes.size()) characters; returns the position behind the line.
char *encodeLine(std::span<const std::uint8_t> bytes, char *out);

// Writes all of `bytes` as lines, as encodeLine writes them: full lines of 45
// bytes, then one shorter line for what is left (none when nothing is). out
// must hold encodedLinesLength(bytes.size()) characters; returns the position
// behind the last line.
char *encodeLines(std::span<const std::uint8_t> bytes, char *out);

}  // namespace wexpost
