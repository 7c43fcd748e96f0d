// CRC-32: the check value of the polynomial, and the CRC that gzip stores
// for the same bytes, however they are handed over.
#include "base/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace wexpost::testing {
namespace {

std::uint32_t crcOf(std::string_view text) {
    Crc32 crc;
    crc.update(std::as_bytes(std::span(text.data(), text.size())));
    return crc.value();
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

TEST(Crc32, KnownValues) {
    const struct {
        std::string_view text;
        std::uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xCBF43926u},  // the check value of CRC-32/ISO-HDLC
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string_view("\0\0\0\0", 4), 0x2144DF1Cu},
    };
    for (const auto &c : cases) EXPECT_EQ(crcOf(c.text), c.crc) << c.text;
}

TEST(Crc32, PiecesGiveTheCrcOfTheWhole) {
    const std::string bytes = randomBytes(1000, 3);
    for (const std::size_t cut : {0u, 1u, 7u, 500u, 999u, 1000u}) {
        Crc32 crc;
        crc.update(std::as_bytes(std::span(bytes.data(), cut)));
        crc.update(std::as_bytes(std::span(bytes.data() + cut, bytes.size() - cut)));
        EXPECT_EQ(crc.value(), crcOf(bytes)) << cut;
    }
}

// gzip stores the CRC-32 of the data, little-endian, in the 8 bytes that end
// its output.
TEST(Crc32, EqualsTheCrcThatGzipStores) {
    TempDir dir;
    for (const std::size_t size : {1u, 255u, 256u, 65537u}) {
        const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
        const std::string in = dir.write("data", bytes).string();
        ASSERT_EQ(runShell("gzip -c '" + in + "' > '" + in + ".gz'"), 0);
        const std::string gz = readFile(in + ".gz");
        ASSERT_GE(gz.size(), 8u);
        std::uint32_t stored = 0;
        for (int i = 3; i >= 0; --i)
            stored = stored << 8 |
                     static_cast<std::uint8_t>(gz[gz.size() - 8 + static_cast<std::size_t>(i)]);
        EXPECT_EQ(crcOf(bytes), stored) << size << " bytes";
    }
}

}  // namespace
}  // namespace wexpost::testing
