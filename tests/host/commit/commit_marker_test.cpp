/*
 * Checks the text form of the commit marker, which lists the requests of a batch between a heading
 * line and an "end" line. Intents are turned into text by formatIntents, compared with the exact
 * text, and read back by parseIntents, which has to give equal intents. Damaged texts then show
 * how strict the reader is. A fault in a request or charge line, or a missing end, voids the whole
 * marker, while a faulty flow line is dropped and reported by number.
 */
#include "host/commit/commit_marker.h"

#include <gtest/gtest.h>

namespace wexpost::host {
namespace {

// The three intents cover the edges of the format: a value using all 16 hex digits, one that needs
// leading zeros, and the largest 32-bit request number with zeros elsewhere. Other tests copy
// these and add flow lines or charges.
const std::vector<CommitIntent> kIntents = {{{12, 0x0123456789abcdefull}, 14, 0x000D, 4, {}, {}, 0},
                                            {{15, 0xff}, 7, 9, 1, {}, {}, 0},
                                            {{4294967295u, 0}, 0, 0, 0, {}, {}, 0}};

TEST(CommitMarker, ReadsBackWhatItWrites) {
    const std::string text = formatIntents(kIntents);
    // The second value of a request is written as exactly 16 lower-case hex digits and the others
    // in plain decimal, so 0x000D appears as 13.
    EXPECT_EQ(text,
              "wexpost commit\n"
              "request 12 0123456789abcdef 14 13 4\n"
              "request 15 00000000000000ff 7 9 1\n"
              "request 4294967295 0000000000000000 0 0 0\n"
              "end\n");
    EXPECT_EQ(parseIntents(text), kIntents);
    // A batch without requests is still a whole marker: the result holds an empty list, which
    // differs from the nullopt of a failed parse.
    EXPECT_EQ(parseIntents(formatIntents({})), std::vector<CommitIntent>{});
}

// A marker cut short by a crash, or damaged, is no marker: its batch is
// discarded and its requests answered again.
TEST(CommitMarker, OnlyAWholeMarkerCounts) {
    const std::string whole = formatIntents(kIntents);
    // Tries every proper beginning of the text, from nothing up to all but the final line break,
    // so even "end" without its line break is not accepted.
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(parseIntents(whole.substr(0, length))) << length;
    // Each text departs from the written form in one place, such as text after the end, request
    // number 0, 15 hex digits, 65536 where 65535 is the most, a plus sign, a second blank or a
    // leading zero. A number has one accepted spelling.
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

// Builds a flow line in which the two numbers around the inode are fixed, so the expected texts
// below all show 2049 and 5678.
FlowLine flowLine(NetAddress node, char flavour, std::string path, std::uint64_t inode) {
    return {node, flavour, {std::move(path), 2049, inode, 5678}};
}

// The flow lines of a request follow its line; paths may hold blanks.
TEST(CommitMarker, CarriesEachRequestsFlowLines) {
    std::vector<CommitIntent> intents = kIntents;
    intents[0].flows = {flowLine({2, 240, 500, 0}, 'h', "/srv/pub/a b/c.zip", 11),
                        flowLine({1, 100, 200, 3}, 'c', "/srv/d.zip", 12)};
    intents[2].flows = {flowLine({2, 240, 2, 0}, 'f', "/srv/e.zip", 13)};
    const std::string text = formatIntents(intents);
    // A tab parts the path from the fields before it, which is why "a b" needs no quoting. The
    // address is written with its point even when that is 0.
    EXPECT_EQ(text,
              "wexpost commit\n"
              "request 12 0123456789abcdef 14 13 4\n"
              "flow 2:240/500.0 h 2049 11 5678\t/srv/pub/a b/c.zip\n"
              "flow 1:100/200.3 c 2049 12 5678\t/srv/d.zip\n"
              "request 15 00000000000000ff 7 9 1\n"
              "request 4294967295 0000000000000000 0 0 0\n"
              "flow 2:240/2.0 f 2049 13 5678\t/srv/e.zip\n"
              "end\n");
    // Filled beforehand with a number that cannot be right, to show that parseIntents empties the
    // list instead of adding to it.
    std::vector<std::size_t> dropped = {99};
    EXPECT_EQ(parseIntents(text, &dropped), intents);
    EXPECT_TRUE(dropped.empty());
    for (std::size_t length = 0; length < text.size(); ++length)
        EXPECT_FALSE(parseIntents(text.substr(0, length))) << length;
}

// A flow line not as written is left out, told by its line number; the
// requests still commit. Above all, no line names a flow file: the outbound
// and the node's address give it.
TEST(CommitMarker, AFlowLineNotAsWrittenIsDroppedAndTheRequestsStand) {
    // After the first, the lines differ from the good one below in one respect each: among them a
    // blank for the tab, an empty or relative path, "..", a doubled slash, a control character, a
    // second tab, an address without its point, an unknown flavour and a zone that is too large.
    const char *bad[] = {
        "flow /out/00f00005.hlo\t/etc/passwd",  // a flow file's path instead of the node
        "flow 2:240/5.0 h 2049 11 5678 /srv/a.zip",
        "flow 2:240/5.0 h 2049 11 5678\t",
        "flow 2:240/5.0 h 2049 11 5678\tsrv/a.zip",
        "flow 2:240/5.0 h 2049 11 5678\t/srv/../etc/passwd",
        "flow 2:240/5.0 h 2049 11 5678\t/srv//a.zip",
        "flow 2:240/5.0 h 2049 11 5678\t/srv\ra.zip",
        "flow 2:240/5.0 h 2049 11 5678\t/srv/a.zip\t/etc/passwd",
        "flow 2:240/5 h 2049 11 5678\t/srv/a.zip",
        "flow 2:240/5.0 x 2049 11 5678\t/srv/a.zip",
        "flow 2:240/5.0 hh 2049 11 5678\t/srv/a.zip",
        "flow 2:240/5.0 h 2049 011 5678\t/srv/a.zip",
        "flow 2:240/5.0 h 2049 11 -1\t/srv/a.zip",
        "flow 2:240/5.0  h 2049 11 5678\t/srv/a.zip",
        "flow 2:240/5.0 h 2049 11\t/srv/a.zip",
        "flow 70000:240/5.0 h 2049 11 5678\t/srv/a.zip",
    };
    const std::string good = "flow 2:240/5.0 h 2049 11 5678\t/srv/a.zip\n";
    for (const char *line : bad) {
        // The bad line is the third, after the heading and the request, hence the expected 3. The
        // good line behind it must survive, which shows that reading goes on after a drop.
        const std::string text = "wexpost commit\nrequest 12 0123456789abcdef 14 13 4\n" +
                                 std::string(line) + "\n" + good + "end\n";
        std::vector<std::size_t> dropped;
        const auto intents = parseIntents(text, &dropped);
        ASSERT_TRUE(intents) << line;
        ASSERT_EQ(intents->size(), 1u) << line;
        EXPECT_EQ(intents->front().request, kIntents[0].request) << line;
        EXPECT_EQ(intents->front().flows,
                  std::vector<FlowLine>{flowLine({2, 240, 5, 0}, 'h', "/srv/a.zip", 11)})
            << line;
        EXPECT_EQ(dropped, std::vector<std::size_t>{3}) << line;
    }
    std::vector<std::size_t> dropped;
    // With no request to belong to, the flow line is dropped, and the marker still counts as
    // whole.
    EXPECT_TRUE(parseIntents("wexpost commit\n" + good + "end\n", &dropped));
    EXPECT_EQ(dropped, std::vector<std::size_t>{2}) << "a flow line before any request";
}

}  // namespace
}  // namespace wexpost::host

namespace wexpost::host {
namespace {

// A request's daily quota charges ride with it, for the ledger generation
// they were written for; a charge line not as written fails the marker.
TEST(CommitMarker, CarriesEachRequestsChargesOrNothing) {
    CommitIntent charged{{16, 0xaa}, 14, 13, 2, {}, {}, 0};
    // The generation is held once in the intent but written on each charge line, so the reader has
    // to check that the lines agree.
    charged.quotaBase = 41;
    charged.charges = {{20261217, {QuotaKind::ReplyAddress, "joe@example.org"}, {1, 50000}},
                       {20261217, {QuotaKind::Gateway, "2:240/1.0"}, {1, 50000}}};
    const std::vector<CommitIntent> intents = {kIntents[0], charged};
    const std::string text = formatIntents(intents);
    EXPECT_NE(text.find("request 16 00000000000000aa 14 13 2\n"
                        "charge 41 20261217 r joe@example.org 1 50000\n"
                        "charge 41 20261217 g 2:240/1.0 1 50000\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(parseIntents(text), intents);
    // Each pair changes the first place where its text occurs: a generation unlike that of the
    // line before, a leading zero, a capital in the address, a missing last number. If the written
    // form changed and the text were not found, replace would throw, so no case can pass
    // unnoticed.
    for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
             {"charge 41 20261217 g", "charge 40 20261217 g"},  // two generations
             {"charge 41 20261217 r", "charge 041 20261217 r"},
             {"joe@example.org 1", "Joe@example.org 1"},
             {"r joe@example.org 1 50000", "r joe@example.org 1"}}) {
        std::string damaged = text;
        damaged.replace(damaged.find(from), from.size(), to);
        EXPECT_FALSE(parseIntents(damaged)) << damaged;
    }
    // Unlike a flow line in the same place, this is not dropped: the whole marker fails.
    EXPECT_FALSE(parseIntents("wexpost commit\ncharge 1 20261217 d 2:240/5.0 1 1\nend\n"))
        << "a charge before any request";
}

}  // namespace
}  // namespace wexpost::host
