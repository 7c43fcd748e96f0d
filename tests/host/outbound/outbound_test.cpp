/*
 * Checks the pure path and flag arithmetic of the outbound: which flow file and busy flag belong
 * to a node, and which flavour letter its attributes give.
 */
#include "host/outbound/outbound.h"

#include <gtest/gtest.h>

namespace wexpost::host {
namespace {

TEST(Outbound, FlowFilesLieWhereTheMailerLooks) {
    const struct {
        NetAddress node;
        char flavour;
        const char *expected;
    } cases[] = {
        {{2, 240, 500, 0}, 'h', "/out/00f001f4.hlo"},
        {{2, 0xFFFF, 0xFFFF, 0}, 'f', "/out/ffffffff.flo"},
        {{0, 240, 2, 0}, 'c', "/out/00f00002.clo"},  // no zone: our own
        {{1, 100, 200, 0}, 'h', "/out.001/006400c8.hlo"},
        {{4095, 1, 2, 0}, 'f', "/out.fff/00010002.flo"},
        {{2, 240, 500, 3}, 'h', "/out/00f001f4.pnt/00000003.hlo"},
        {{1, 100, 200, 0x1234}, 'c', "/out.001/006400c8.pnt/00001234.clo"},
    };
    // Our own zone is 2 and uses the plain directory; another zone adds three hex digits, 4095
    // giving .fff. Net and node take four hex digits each, so 240 and 500 make 00f001f4. A point
    // moves the file into the node's .pnt directory under its own eight digits.
    for (const auto &c : cases) {
        EXPECT_EQ(flowFilePath("/out", 2, c.node, c.flavour), c.expected) << c.expected;
        EXPECT_EQ(flowFilePath("/out/", 2, c.node, c.flavour), c.expected) << "trailing slash";
    }
    EXPECT_EQ(busyFlagPath("/out/00f001f4.hlo"), "/out/00f001f4.bsy");
    EXPECT_EQ(busyFlagPath("/out.001/006400c8.pnt/00001234.clo"),
              "/out.001/006400c8.pnt/00001234.bsy");
}

TEST(Outbound, FlavourFollowsTheAttributes) {
    // 0x0200 is hold and 0x0002 crash: 0x0313 has both and gives h, 0x0111 has neither and gives
    // f.
    EXPECT_EQ(flowFlavour(0x0311), 'h');
    EXPECT_EQ(flowFlavour(0x0313), 'h') << "hold wins over crash";
    EXPECT_EQ(flowFlavour(0x0103), 'c');
    EXPECT_EQ(flowFlavour(0x0111), 'f');
    EXPECT_EQ(flowFlavour(0), 'f');
}

}  // namespace
}  // namespace wexpost::host
