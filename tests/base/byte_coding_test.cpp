// Little-endian integers and fixed text fields inside byte buffers.
#include "base/byte_coding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wexpost {
namespace {

TEST(ByteCoding, ReadersRefuseFieldsBeyondTheBuffer) {
    // Two bytes fit at offsets 0 and 1 of the three, low byte first: 0x34, 0x12 gives 0x1234.
    const std::string bytes("\x34\x12\x78", 3);
    EXPECT_EQ(loadLe16(bytes, 0), 0x1234);
    EXPECT_EQ(loadLe16(bytes, 1), 0x7812);
    EXPECT_EQ(loadLe16(bytes, 2), std::nullopt);
    EXPECT_EQ(loadLe16(bytes, 3), std::nullopt);
    // Adding 2 to npos wraps round to 1, so a bound check built on that sum would let this read
    // through.
    EXPECT_EQ(loadLe16(bytes, std::string_view::npos), std::nullopt);
    EXPECT_EQ(loadField(bytes, 1, 3), std::nullopt);
    EXPECT_EQ(loadField(std::string_view("ab\0cd", 5), 0, 5), "ab");
}

TEST(ByteCoding, WritersRefuseFieldsBeyondTheBuffer) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    // Both fields overrun the four bytes by one (3 + 2 and 2 + 3), and the buffer must stay
    // untouched, without a partial write.
    EXPECT_FALSE(storeLe16(std::span<char>(buffer), 3, 0xFFFF));
    EXPECT_FALSE(storeField(std::span<char>(buffer), 2, 3, "x"));
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_TRUE(storeLe16(std::span<char>(buffer), 2, 0x4241));
    EXPECT_EQ(std::string(buffer, 4), "abAB");
}

}  // namespace
}  // namespace wexpost
