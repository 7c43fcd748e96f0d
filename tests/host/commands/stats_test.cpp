// wexpost stats: the robot's request and command lines summed up per
// requester and per file, from a given day on.
#include "host/commands/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace wexpost::host {
namespace {

constexpr const char *kLog =
    "  20 Dec 23:00:00 WEXP  request from Old, 1:1/1.0 -> done, 1 command, 1 file sent, 7 bytes\n"
    "  20 Dec 23:00:00 WEXP  get for Old, 1:1/1.0: c:\\pub\\a.zip -> attached, 7 bytes\n"
    "  01 Dec 10:00:00 WEXP  WexPost - joe@example.com via 2:240/99.0 - UUCP\n"
    "  01 Dec 10:00:00 WEXP   WEXPost - request for c:\\pub\\demo.bin \n"
    "  01 Dec 10:00:01 WEXP  get for joe@example.com via 2:240/99.0 - UUCP: c:\\pub\\demo.bin "
    "-> sent as 4 parts, 9000 bytes\n"
    "  01 Dec 10:00:01 WEXP  get for joe@example.com via 2:240/99.0 - UUCP: c:\\pub\\x.zip "
    "-> not found\n"
    "  01 Dec 10:00:01 WEXP  help for joe@example.com via 2:240/99.0 - UUCP -> sent\n"
    "  01 Dec 10:00:01 WEXP  request from joe@example.com via 2:240/99.0 - UUCP -> done, 3 "
    "commands, 1 file sent, 9000 bytes\n"
    "  02 Dec 08:00:00 WEXP  get for Jane Point, 2:240/500.3: c:\\pub\\a b.zip -> attached, "
    "100 bytes\n"
    "  02 Dec 08:00:00 WEXP  request from Jane Point, 2:240/500.3 -> done, 1 command, 1 file "
    "sent, 100 bytes\n"
    "  02 Dec 08:00:02 WEXP  request from Mallory, 1:100/200.0 -> denied\n"
    "  02 Dec 08:00:03 WEXP  request from WexPost, 2:240/2.0 -> not answered (mail from another "
    "robot)\n"
    "  03 Dec 09:00:00 WEXP  get for joe@example.com via 2:240/99.0 - UUCP: c:\\pub\\demo.bin "
    "-> sent as 4 parts, 9000 bytes\n"
    "  03 Dec 09:00:00 WEXP  get for joe@example.com via 2:240/99.0 - UUCP: c:\\pub\\big.bin "
    "-> limit violation, 5000 bytes (limit 1000 bytes per mail)\n"
    "  03 Dec 09:00:00 WEXP  request from joe@example.com via 2:240/99.0 - UUCP -> done, 2 "
    "commands, 1 file sent, 9000 bytes\n"
    "! 03 Dec 09:00:01 WEXP  7.msg skipped: shorter than its header\n"
    "+ 03 Dec 09:00:01 [123] a line of another program\n";

LogStatistics read(std::optional<CivilDate> since) {
    LogStatistics statistics(since, {2026, 12, 16});
    std::istringstream log(kLog);
    statistics.read(log);
    return statistics;
}

TEST(Stats, SumsUpMailsFilesAndBytesPerRequesterAndPerFile) {
    const LogStatistics statistics = read(std::nullopt);
    const auto &who = statistics.requesters();
    ASSERT_EQ(who.size(), 5u);
    EXPECT_EQ(who[0].name, "Old, 1:1/1.0");
    EXPECT_EQ(who[1].name, "joe@example.com via 2:240/99.0 - UUCP");
    EXPECT_EQ(who[1].mails, 2);
    EXPECT_EQ(who[1].files, 2);
    EXPECT_EQ(who[1].bytes, 18000);
    EXPECT_EQ(who[1].refused, 2);
    EXPECT_EQ(who[2].name, "Jane Point, 2:240/500.3");
    EXPECT_EQ(who[2].bytes, 100);
    EXPECT_EQ(who[3].name, "Mallory, 1:100/200.0");
    EXPECT_EQ(who[3].denied, 1);
    EXPECT_EQ(who[4].notAnswered, 1);

    const auto &files = statistics.files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].path, "c:\\pub\\demo.bin");
    EXPECT_EQ(files[1].times, 2);
    EXPECT_EQ(files[1].bytes, 18000);
    EXPECT_EQ(files[2].path, "c:\\pub\\a b.zip") << "a path with a blank stays whole";
}

// A log line has no year: one dated after today is of the year before.
TEST(Stats, SinceCountsFromThatDayTakingLaterDatesAsLastYears) {
    const struct {
        CivilDate since;
        std::size_t requesters;
        long long joesBytes;
    } cases[] = {
        // Today is 16 Dec 2026, so the line of 20 Dec is of 2025.
        {{2025, 1, 1}, 5, 18000}, {{2025, 12, 20}, 5, 18000}, {{2025, 12, 21}, 4, 18000},
        {{2026, 12, 2}, 4, 9000}, {{2026, 12, 3}, 1, 9000},   {{2026, 12, 4}, 0, 0},
    };
    for (const auto &c : cases) {
        const LogStatistics statistics = read(c.since);
        EXPECT_EQ(statistics.requesters().size(), c.requesters) << c.since.day;
        long long bytes = 0;
        for (const auto &who : statistics.requesters())
            if (who.name.starts_with("joe@")) bytes = who.bytes;
        EXPECT_EQ(bytes, c.joesBytes) << c.since.day;
    }
}

TEST(Stats, PrintsOneRowPerRequesterAndPerFileAndTheTotals) {
    std::ostringstream out;
    read(CivilDate{2026, 12, 1}).print(out);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("Requests since 2026-12-01\n", 0), 0u) << text;
    EXPECT_NE(text.find("\njoe@example.com via 2:240/99.0 - UUCP       2      0          0      2"
                        "        18000       2\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nc:\\pub\\demo.bin                             2        18000\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\n5 request mails from 4 requesters, 3 files sent, 18100 bytes\n"))
        << text;
}

// A mail the robot did not answer is counted for its sender and listed by
// the reason its line gives, gateway mails with malformed lines among them.
TEST(Stats, ListsTheMailsNotAnsweredByReason) {
    LogStatistics statistics(std::nullopt, {2026, 12, 16});
    std::istringstream log(
        "! 05 Dec 10:00:00 WEXP  request from Joe Example, 2:240/99.0 -> not answered (REPLYADDR "
        "is not one plain address)\n"
        "  05 Dec 10:00:01 WEXP  request from UUCP, 2:240/99.0 -> not answered (gateway mail "
        "without a REPLYADDR line)\n"
        "! 05 Dec 10:00:02 WEXP  request from Eve -> x, 2:240/99.0 -> not answered (REPLYADDR is "
        "not one plain address)\n"
        "  05 Dec 10:00:03 WEXP  request from Joe, 2:240/5.0 -> done, 1 command, 0 files sent, 0 "
        "bytes\n");
    statistics.read(log);
    ASSERT_EQ(statistics.unanswered().size(), 2u);
    EXPECT_EQ(statistics.unanswered()[0].why, "REPLYADDR is not one plain address");
    EXPECT_EQ(statistics.unanswered()[0].mails, 2);
    EXPECT_EQ(statistics.unanswered()[1].why, "gateway mail without a REPLYADDR line");
    EXPECT_EQ(statistics.unanswered()[1].mails, 1);
    ASSERT_EQ(statistics.requesters().size(), 4u);
    EXPECT_EQ(statistics.requesters()[0].notAnswered, 1);
    EXPECT_EQ(statistics.requesters()[2].name, "Eve -> x, 2:240/99.0");
    EXPECT_EQ(statistics.requesters()[3].notAnswered, 0);

    std::ostringstream out;
    statistics.print(out);
    EXPECT_NE(out.str().find("\nNot answered because                    Mails\n"
                             "REPLYADDR is not one plain address          2\n"
                             "gateway mail without a REPLYADDR line       1\n"),
              std::string::npos)
        << out.str();
}

// A line this program did not write (an older version's, or one forged
// into the log) may hold raw control and 8-bit bytes: stats prints them
// escaped, and splits a quoted text as one.
TEST(Stats, PrintsNoRawByteOfALineAndKeepsQuotedTextsWhole) {
    LogStatistics statistics(std::nullopt, {2026, 12, 16});
    statistics.line(
        "  01 Dec 10:00:01 WEXP  get for \x1b]0;pwned\x07\x9b" "2J, 1:1/1.0: c:\\pub\\a.zip "
        "-> attached, 7 bytes");
    statistics.line(
        "  01 Dec 10:00:02 WEXP  get for \"Bob: c:\\\\x -> y\", 2:240/6.0: \"c:\\\\pub\\\\a: "
        "b -> c\" -> attached, 5 bytes");
    ASSERT_EQ(statistics.requesters().size(), 2u);
    EXPECT_EQ(statistics.requesters()[1].name, R"("Bob: c:\\x -> y", 2:240/6.0)");
    ASSERT_EQ(statistics.files().size(), 2u);
    EXPECT_EQ(statistics.files()[1].path, R"("c:\\pub\\a: b -> c")");
    EXPECT_EQ(statistics.files()[1].bytes, 5);

    std::ostringstream out;
    statistics.print(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("\n\\x1b]0;pwned\\x07\\x9b2J, 1:1/1.0 "), std::string::npos) << text;
    EXPECT_EQ(std::count_if(text.begin(), text.end(),
                            [](char c) {
                                const auto byte = static_cast<unsigned char>(c);
                                return c != '\n' && (byte < 0x20 || byte > 0x7E);
                            }),
              0)
        << text;
}

TEST(Stats, DatesAreYearMonthDay) {
    EXPECT_EQ(parseCivilDate("2026-12-01"), (CivilDate{2026, 12, 1}));
    for (const char *bad : {"2026-13-01", "2026-12-00", "26-12-01", "2026/12/01", "2026-12-1x", ""})
        EXPECT_FALSE(parseCivilDate(bad)) << bad;
}

}  // namespace
}  // namespace wexpost::host
