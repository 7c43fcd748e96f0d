// The log's one rule for texts from mail: bare when nothing in them could
// be taken for a separator or act on a terminal, else quoted; and a line
// split at its separators outside quotes comes apart where it was joined.
#include "base/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace wexpost {
namespace {

TEST(QuoteForLog, LeavesPlainTextsAndQuotesEveryOther) {
    struct Case {
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        {"Joe User", "Joe User"},
        {R"(c:\pub\a b.zip)", R"(c:\pub\a b.zip)"},
        {"joe@example.com", "joe@example.com"},
        {"", ""},
        {"2:240/1", "2:240/1"},
        {R"(Bob: c:\sysop\x.txt)", R"("Bob: c:\\sysop\\x.txt")"},
        {"Eve -> denied", R"("Eve -> denied")"},
        {"Eve:", R"("Eve:")"},      // with the ": " that follows it, a separator
        {"-> x", R"("-> x")"},      // with the blank before it, an arrow
        {"Eve ->", R"("Eve ->")"},  // with the blank after it, an arrow
        {R"(say "hi")", R"("say \"hi\"")"},
        {"\x1b]0;pwned\x07\x1b[2J", R"("\x1b]0;pwned\x07\x1b[2J")"},
        {"a\rb\nc\x01", R"("a\x0db\x0ac\x01")"},
        {"M\xfc\x9bller\x7f", R"("M\xfc\x9bller\x7f")"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(quoteForLog(c.text), c.logged) << c.logged;
        EXPECT_EQ(standsBareInLog(c.text), c.logged == c.text) << c.logged;
    }
}

// The lines of the robot joined from hostile texts split back into the
// texts as logged: the first ": " and the last " -> " outside quotes.
TEST(FindOutsideQuotes, SplitsALineWhereItWasJoined) {
    const std::string names[] = {R"(Bob: c:\sysop\x.txt)",
                                 "Eve -> denied",
                                 "Q\"",
                                 "x\\",
                                 "\"",
                                 "Eve:",
                                 "-> x",
                                 "\\\": -> \""};
    const std::string paths[] = {R"(c:\pub\a.txt)", R"(c:\pub\a: b -> c)", "c:\\pub\\\"x\"",
                                 "c:\\pub\\x\\"};
    for (const std::string &name : names) {
        for (const std::string &path : paths) {
            const std::string requester = quoteForLog(name) + ", 2:240/6.0";
            const std::string line =
                "get for " + requester + ": " + quoteForLog(path) + " -> sent as 1 part, 10 bytes";
            const std::size_t colon = findOutsideQuotes(line, kLogObjectSeparator);
            const std::size_t arrow = findLastOutsideQuotes(line, kLogOutcomeSeparator);
            ASSERT_NE(colon, std::string::npos) << line;
            ASSERT_NE(arrow, std::string::npos) << line;
            EXPECT_EQ(line.substr(8, colon - 8), requester) << line;
            EXPECT_EQ(line.substr(colon + 2, arrow - colon - 2), quoteForLog(path)) << line;
            EXPECT_EQ(line.substr(arrow + 4), "sent as 1 part, 10 bytes") << line;
        }
    }
    EXPECT_EQ(findOutsideQuotes("a: b: c", ": ", 2), 4u);
    EXPECT_EQ(findOutsideQuotes(R"("a: b")", ": "), std::string::npos);
    EXPECT_EQ(findLastOutsideQuotes(R"(a -> "b -> c")", " -> "), 1u);
}

TEST(EscapeText, WritesTheBytesItTakesAsHexAndNoOther) {
    EXPECT_EQ(escapeControls("a\x1b[2Jb\x7f\\x c\xfc"), "a\\x1b[2Jb\\x7f\\x c\xfc");
    EXPECT_EQ(escapeUnprintable("a\x1b[2Jb\x7f\\x c\xfc\x9b"), "a\\x1b[2Jb\\x7f\\x c\\xfc\\x9b");
}

}  // namespace
}  // namespace wexpost
