/*
 * Checks that address texts are read strictly and survive a round trip through the formatter, with
 * 65535 accepted as the largest part and 65536 refused.
 */
#include "base/fido_address.h"

#include <gtest/gtest.h>

namespace wexpost {
namespace {

TEST(ParseAddress, AcceptsFourAndThreePartAddresses) {
    struct Case {
        const char *text;
        NetAddress address;
    };
    const Case cases[] = {
        {"2:240/500.1", {2, 240, 500, 1}},
        {"2:240/1", {2, 240, 1, 0}},
        {"0:0/0.0", {0, 0, 0, 0}},
        {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
    };
    for (const Case &c : cases) {
        const auto address = parseAddress(c.text);
        ASSERT_TRUE(address) << c.text;
        EXPECT_TRUE(sameAddress(*address, c.address)) << c.text;
        // The round trip compares addresses and not texts, because "2:240/1" comes back as
        // "2:240/1.0": a point left out reads as 0 and is written out.
        const auto again = parseAddress(formatAddress(*address));
        ASSERT_TRUE(again) << formatAddress(*address);
        EXPECT_TRUE(sameAddress(*again, *address)) << formatAddress(*address);
    }
    // formatAddress writes the point even when it is 0, while formatNode drops it even when it is
    // 5.
    EXPECT_EQ(formatAddress({2, 240, 1, 0}), "2:240/1.0");
    EXPECT_EQ(formatNode({2, 240, 1, 5}), "2:240/1");
}

TEST(ParseAddress, RejectsAnythingElse) {
    for (const char *text :
         {"", "2", "2:240", "240/1", "2:240/", "2:/1", ":240/1", "2:240/1.", "2:240/1.x", "a:240/1",
          "2:240/1 ", " 2:240/1", "2:65536/1", "2/240:1", "2:240/1.2.3", "-2:240/1", "+2:240/1"})
        EXPECT_FALSE(parseAddress(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace wexpost
