/*
 * Pins down the text form of the commit marker in both directions. Shared intents are formatted,
 * compared byte for byte with the expected text and parsed back to an equal list; shortened and
 * altered texts must then be refused. A refusal is a false result, distinct from a valid result
 * holding an empty list. The flow test works on a copy of the shared list, so the form without
 * flows stays covered separately.
 */
#include "host/commit_marker.h"

#include <gtest/gtest.h>

namespace wexpost::host {
namespace {

// Chosen for the edges of the format: 0xff has to be padded to sixteen hex digits, 0x000D comes
// out as decimal 13, and 4294967295 is the largest 32-bit request number.
const std::vector<CommitIntent> kIntents = {{{12, 0x0123456789abcdefull}, 14, 0x000D, 4, {}},
                                            {{15, 0xff}, 7, 9, 1, {}},
                                            {{4294967295u, 0}, 0, 0, 0, {}}};

TEST(CommitMarker, ReadsBackWhatItWrites) {
    const std::string text = formatIntents(kIntents);
    EXPECT_EQ(text,
              "wexpost commit\n"
              "request 12 0123456789abcdef 14 13 4\n"
              "request 15 00000000000000ff 7 9 1\n"
              "request 4294967295 0000000000000000 0 0 0\n"
              "end\n");
    EXPECT_EQ(parseIntents(text), kIntents);
    // A marker without requests is still whole, so it parses to an empty list and not to a
    // refusal.
    EXPECT_EQ(parseIntents(formatIntents({})), std::vector<CommitIntent>{});
}

// A marker cut short by a crash, or damaged, is no marker: its batch is
// discarded and its requests answered again.
TEST(CommitMarker, OnlyAWholeMarkerCounts) {
    const std::string whole = formatIntents(kIntents);
    // The longest prefix tried lacks just the final newline, and even that one must be refused.
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(parseIntents(whole.substr(0, length))) << length;
    // The numbers have one spelling each: a sign, a leading zero, fifteen hex digits or a doubled
    // blank is refused. 65536 is one more than sixteen bits hold, and nothing may follow the end
    // line.
    const char *damaged[] = {
        "wexpost commit\nrequest 12 0123456789abcdef 14 13 4\nend\nx",
        "wexpost commit\nrequest 0 0123456789abcdef 14 13 4\nend\n",
        "wexpost commit\nrequest 12 0123456789abcde 14 13 4\nend\n",
        "wexpost commit\nrequest 12 0123456789abcdef -1 13 4\nend\n",
        "wexpost commit\nrequest 12 0123456789abcdef 14 65536 4\nend\n",
        "wexpost commit\nrequest 12 0123456789abcdef 14 13\nend\n",
        "wexpost commit\nrequest 12 0123456789abcdef 14 13 +4\nend\n",
        "wexpost commit\nrequest  12 0123456789abcdef 14 13 4\nend\n",
        "wexpost commit\nrequest 012 0123456789abcdef 14 13 4\nend\n",
        "wexpost commit\nreq 12 0123456789abcdef 14 13 4\nend\n",
        "WEXPOST COMMIT\nrequest 12 0123456789abcdef 14 13 4\nend\n",
        "wexpost commit\nrequest 12 0123456789abcdef 14 13 4\n\nend\n",
    };
    for (const char *text : damaged) EXPECT_FALSE(parseIntents(text)) << text;
}

// The flow lines of a request follow its line; paths may hold blanks.
TEST(CommitMarker, CarriesEachRequestsFlowLines) {
    std::vector<CommitIntent> intents = kIntents;
    intents[0].flows = {{"/out/00f001f4.hlo", "/srv/pub/a b/c.zip"},
                        {"/out.001/006400c8.pnt/00000003.clo", "/srv/d.zip"}};
    // The middle request keeps no flows, which shows that flow lines attach to the request just
    // above them and not to a neighbour.
    intents[2].flows = {{"/out/00f00002.flo", "/srv/e.zip"}};
    const std::string text = formatIntents(intents);
    EXPECT_EQ(text,
              "wexpost commit\n"
              "request 12 0123456789abcdef 14 13 4\n"
              "flow /out/00f001f4.hlo\t/srv/pub/a b/c.zip\n"
              "flow /out.001/006400c8.pnt/00000003.clo\t/srv/d.zip\n"
              "request 15 00000000000000ff 7 9 1\n"
              "request 4294967295 0000000000000000 0 0 0\n"
              "flow /out/00f00002.flo\t/srv/e.zip\n"
              "end\n");
    EXPECT_EQ(parseIntents(text), intents);
    for (std::size_t length = 0; length < text.size(); ++length)
        EXPECT_FALSE(parseIntents(text.substr(0, length))) << length;

    // A flow line needs a request before it, a tab between its two paths, text on both sides of
    // the tab and no carriage return inside a path.
    const char *damaged[] = {
        "wexpost commit\nflow /out/a.hlo\t/srv/a.zip\nrequest 12 0123456789abcdef 14 13 4\nend\n",
        "wexpost commit\nrequest 12 0123456789abcdef 14 13 4\nflow /out/a.hlo /srv/a.zip\nend\n",
        "wexpost commit\nrequest 12 0123456789abcdef 14 13 4\nflow /out/a.hlo\t\nend\n",
        "wexpost commit\nrequest 12 0123456789abcdef 14 13 4\nflow \t/srv/a.zip\nend\n",
        "wexpost commit\nrequest 12 0123456789abcdef 14 13 4\nflow /out/a.hlo\t/srv\ra.zip\nend\n",
    };
    for (const char *bad : damaged) EXPECT_FALSE(parseIntents(bad)) << bad;
}

}  // namespace
}  // namespace wexpost::host
