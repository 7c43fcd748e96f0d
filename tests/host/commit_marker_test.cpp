#include "host/commit_marker.h"

#include <gtest/gtest.h>

namespace wexpost::host {
namespace {

const std::vector<CommitIntent> kIntents = {{{12, 0x0123456789abcdefull}, 14, 0x000D, 4},
                                            {{15, 0xff}, 7, 9, 1},
                                            {{4294967295u, 0}, 0, 0, 0}};

TEST(CommitMarker, ReadsBackWhatItWrites) {
    const std::string text = formatIntents(kIntents);
    EXPECT_EQ(text,
              "wexpost commit\n"
              "request 12 0123456789abcdef 14 13 4\n"
              "request 15 00000000000000ff 7 9 1\n"
              "request 4294967295 0000000000000000 0 0 0\n"
              "end\n");
    EXPECT_EQ(parseIntents(text), kIntents);
    EXPECT_EQ(parseIntents(formatIntents({})), std::vector<CommitIntent>{});
}

// A marker cut short by a crash, or damaged, is no marker: its batch is
// discarded and its requests answered again.
TEST(CommitMarker, OnlyAWholeMarkerCounts) {
    const std::string whole = formatIntents(kIntents);
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(parseIntents(whole.substr(0, length))) << length;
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

}  // namespace
}  // namespace wexpost::host
