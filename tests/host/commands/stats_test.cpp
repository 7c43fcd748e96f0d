// wexpost stats: the robot's request and command lines summed up per
// requester and per file, from a given day on.
#include "host/commands/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/commands/outcome.h"
#include "host/commands/stats_page.h"
#include "host/common/byte_text.h"
#include "host/common/exit_status.h"
#include "host/common/request_outcome.h"
#include "support/stored_messages.h"
#include "support/temp_dir.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::TempDir;

// The sample log most tests here read. An answered mail has a line per command and one closing
// "request from" line, and both tell the bytes, so 9000 bytes sent must not be summed twice. The
// two lines starting "WexPost -" and "WEXPost -", the skipped message and the last line, which
// belongs to another program, add no requester and no file. Changing a line here shifts the
// expected numbers of several tests below.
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

// Today is fixed at 16 Dec 2026, which makes the year given to each log line independent of the
// clock. With nullopt for since there is no lower bound, so the line of 20 Dec, taken as 2025, is
// counted too.
LogStatistics read(std::optional<CivilDate> since) {
    LogStatistics statistics(since, {2026, 12, 16});
    std::istringstream log(kLog);
    statistics.read(log);
    return statistics;
}

TEST(Stats, SumsUpMailsFilesAndBytesPerRequesterAndPerFile) {
    const LogStatistics statistics = read(std::nullopt);
    const auto &who = statistics.requesters();
    // Requesters come in the order in which the log first names them, which the indexes below rely
    // on. The denied mail and the unanswered one have no get line, yet their senders are among the
    // five.
    ASSERT_EQ(who.size(), 5u);
    EXPECT_EQ(who[0].name, "Old, 1:1/1.0");
    EXPECT_EQ(who[1].name, "joe@example.com via 2:240/99.0 - UUCP");
    // The mails are the two closing lines; files and bytes come from the get lines, 9000 + 9000.
    // The two refused are the name not found on 1 Dec and the limit violation on 3 Dec. The help
    // line adds to none of these.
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
    // The log names five paths, but x.zip and big.bin were refused, and a file is listed here when
    // it was sent.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].path, "c:\\pub\\demo.bin");
    EXPECT_EQ(files[1].times, 2);
    EXPECT_EQ(files[1].bytes, 18000);
    EXPECT_EQ(files[2].path, "c:\\pub\\a b.zip") << "a path with a blank stays whole";
}

// A log line has no year: one dated after today is of the year before.
TEST(Stats, SinceCountsFromThatDayTakingLaterDatesAsLastYears) {
    // The bound is inclusive: since 20 Dec 2025 keeps the first mail and since 21 Dec drops it.
    // Since 2 Dec 2026 leaves out the 9000 bytes of 1 Dec but keeps all four requesters of that
    // week, because the first of them wrote again on 3 Dec.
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
        // Starts at 0 so that a requester missing from the list, as in the last case, compares
        // equal to the expected 0.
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
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
    // prefix. The heading gives the day asked for and then the first and last day found.
    EXPECT_EQ(text.rfind("Requests since 2026-12-01: 2026-12-01 to 2026-12-03\n\n", 0), 0u) << text;
    // The line breaks at both ends of the sought text pin the whole row, column widths included.
    // 18000 / 1024 is 17.58, shown as 17.6.
    EXPECT_NE(text.find("\njoe@example.com via 2:240/99.0 - UUCP       2      0          0      2"
                        "   17.6 KiB       2\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nc:\\pub\\demo.bin                             2   17.6 KiB\n"),
              std::string::npos)
        << text;
    // The mail of 20 Dec lies before the bound, which leaves 5 of the 6 mails and 4 of the 5
    // requesters. The bytes are 9000 + 100 + 9000 = 18100, given exactly and then rounded.
    EXPECT_TRUE(text.ends_with(
        "\n5 request mails from 4 requesters, 3 files sent, 18100 bytes (17.7 KiB)\n"))
        << text;
    EXPECT_EQ(text.find("Day "), std::string::npos) << "the days only with --daily";
}

// The days the log covers, and with --daily the totals of each, the year
// of each line taken as --since takes it.
TEST(Stats, TellsTheDaysCoveredAndEachDaysTotals) {
    const LogStatistics statistics = read(std::nullopt);
    EXPECT_EQ(statistics.firstDay(), (CivilDate{2025, 12, 20}));
    EXPECT_EQ(statistics.lastDay(), (CivilDate{2026, 12, 3}));
    const auto &days = statistics.days();
    // Four days have entries, and the long gap between 20 Dec 2025 and 1 Dec 2026 is not filled
    // with empty ones.
    ASSERT_EQ(days.size(), 4u);
    const LogStatistics::Day &second = days.at({2026, 12, 2});
    // Denied and unanswered mails are part of the mails: 3 closing lines on 2 Dec, of which 1 was
    // answered with a file, 1 denied and 1 not answered.
    EXPECT_EQ(second.mails, 3);
    EXPECT_EQ(second.denied, 1);
    EXPECT_EQ(second.notAnswered, 1);
    EXPECT_EQ(second.files, 1);
    EXPECT_EQ(second.bytes, 100);
    const LogStatistics::Day &third = days.at({2026, 12, 3});
    EXPECT_EQ(third.files, 1);
    EXPECT_EQ(third.bytes, 9000);
    EXPECT_EQ(third.refused, 1);

    std::ostringstream out;
    statistics.print(out, true);
    const std::string text = out.str();
    // The rows run by full date, so 20 Dec 2025 stands before 1 Dec 2026 although its day and
    // month are later. Here too 9000 bytes read as 8.8 KiB, while amounts under 1024 stay whole.
    EXPECT_EQ(text.rfind("Requests: 2025-12-20 to 2026-12-03\n\n"
                         "Day         Mails Denied Unanswered  Files      Bytes Refused\n"
                         "2025-12-20       1      0          0      1        7 B       0\n"
                         "2026-12-01       1      0          0      1    8.8 KiB       1\n"
                         "2026-12-02       3      1          1      1      100 B       0\n"
                         "2026-12-03       1      0          0      1    8.8 KiB       1\n\n",
                         0),
              0u)
        << text;

    std::ostringstream empty;
    // Nothing has been read, so there is no first or last day to print, and the heading has to say
    // so instead of showing an unset date.
    LogStatistics(CivilDate{2027, 1, 1}, {2026, 12, 16}).print(empty);
    EXPECT_EQ(empty.str().rfind("Requests since 2027-01-01: none dated\n", 0), 0u) << empty.str();
}

// What was asked for and not given: the names not found, and every refusal
// by its reason without its figures.
TEST(Stats, ListsNamesNotFoundAndRefusalsByReason) {
    // These lines go in one at a time through line(), on top of the sample log, so the counts
    // below include the "not found" and the "limit violation" already there.
    LogStatistics statistics = read(std::nullopt);
    const std::string get = "  04 Dec 10:00:00 WEXP  get for Jane Point, 2:240/500.3: ";
    for (const char *line :
         {"c:\\pub\\x.zip -> not found",
          "c:\\sysop\\s.txt -> access violation (outside the read list)",
          "c:\\pub\\b.bin -> bad parts list 5-3 (the file has 4 parts at part size 1024)",
          "c:\\pub\\a.zip -> bad parts list 2 (the file is attached whole)",
          "c:\\pub\\huge.bin -> too many replies, the mail ends here",
          "c:\\pub\\big.bin -> limit violation, 300000 bytes (limit 102400 bytes per mail)"})
        statistics.line(get + line);
    using Count = LogStatistics::Count;
    // Copies the counts into plain pairs to compare them with a literal list. The comparison
    // depends on the order as well as on the numbers.
    const auto same = [](const std::vector<Count> &counts,
                         const std::vector<std::pair<std::string, int>> &expected) {
        std::vector<std::pair<std::string, int>> actual;
        for (const Count &c : counts) actual.emplace_back(c.what, c.times);
        return actual == expected;
    };
    EXPECT_TRUE(same(statistics.notFound(), {{"c:\\pub\\x.zip", 2}}));
    // The order is that of first appearance, not of size: "bad parts list" with 2 stands after
    // "access violation" with 1. Figures are cut off so that equal reasons meet: "5-3" and "2"
    // both fall under "bad parts list", and the limits of 1000 and 102400 bytes under "limit
    // violation". The bracket after "access violation" holds no figures and stays.
    EXPECT_TRUE(same(statistics.refusals(), {{"not found", 2},
                                             {"limit violation", 2},
                                             {"access violation (outside the read list)", 1},
                                             {"bad parts list", 2},
                                             {"too many replies", 1}}));
    std::ostringstream out;
    statistics.print(out);
    EXPECT_NE(out.str().find("\nNot found                                  Times\n"
                             "c:\\pub\\x.zip                                   2\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("\nRefused because                            Commands\n"
                             "not found                                         2\n"
                             "limit violation                                   2\n"
                             "access violation (outside the read list)          1\n"),
              std::string::npos)
        << out.str();
}

TEST(Stats, BytesAreShownAsAPersonReadsThem) {
    // The unit changes at powers of 1024, and the rounded figure decides near the edge: 1048575
    // bytes are 1023.999 KiB, which would round to "1024.0 KiB", so the next unit is used and
    // gives "1.0 MiB".
    const std::pair<long long, const char *> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {18000, "17.6 KiB"},
        {1048575, "1.0 MiB"},
        {1258291, "1.2 MiB"},
        {3221225472, "3.0 GiB"},
        {1099511627776, "1.0 TiB"},
    };
    for (const auto &[bytes, text] : cases) EXPECT_EQ(readableBytes(bytes), text) << bytes;
}

// For a spreadsheet: one table, a heading row, exact bytes, a name with a
// comma or a quote in quotes.
TEST(Stats, CsvGivesOneTableWithExactBytes) {
    LogStatistics statistics = read(CivilDate{2026, 12, 1});
    // The quoted name holds both ": " and " -> ", the marks that part requester, path and outcome
    // on a get line. A split at the first of either would tear the name apart. There is no closing
    // line for this mail.
    statistics.line(
        "  03 Dec 10:00:02 WEXP  get for \"Bob: c:\\\\x -> y\", 2:240/6.0: c:\\pub\\a.zip "
        "-> attached, 5 bytes");
    std::ostringstream requesters;
    statistics.printCsv(requesters);
    // A name with a comma is put in quotes, and quotes inside a name are doubled, so the last name
    // begins with three of them. Its row has 0 mails but 1 file, since mails are counted from
    // closing lines alone.
    EXPECT_EQ(requesters.str(),
              "requester,mails,denied,unanswered,files,bytes,refused\n"
              "joe@example.com via 2:240/99.0 - UUCP,2,0,0,2,18000,2\n"
              "\"Jane Point, 2:240/500.3\",1,0,0,1,100,0\n"
              "\"Mallory, 1:100/200.0\",1,1,0,0,0,0\n"
              "\"WexPost, 2:240/2.0\",1,0,1,0,0,0\n"
              "\"\"\"Bob: c:\\\\x -> y\"\", 2:240/6.0\",0,0,0,1,5,0\n");
    std::ostringstream days;
    statistics.printCsv(days, true);
    // The added get line raises 3 Dec to 2 files and 9000 + 5 = 9005 bytes but leaves its mails at
    // 1.
    EXPECT_EQ(days.str(),
              "date,mails,denied,unanswered,files,bytes,refused\n"
              "2026-12-01,1,0,0,1,9000,1\n"
              "2026-12-02,3,1,1,1,100,0\n"
              "2026-12-03,1,0,0,2,9005,1\n");
}

// The lines of request mails that held no command, from the closing line
// of each mail; a closing line of an older robot, without them, counts none.
TEST(Stats, CountsTheLinesNotUnderstood) {
    // The count must be a number in the list after "done", in singular or plural. "x lines" gives
    // 0 rather than an error, and the same words inside the bracket of an unanswered mail are part
    // of its reason and give 0.
    const std::pair<const char *, int> outcomes[] = {
        {"done, 1 command, 1 file sent, 7 bytes", 0},
        {"done, 0 commands, 0 files sent, 0 bytes, 3 lines not understood", 3},
        {"done, 1 command, 0 files sent, 0 bytes, 1 line not understood", 1},
        {"done, 1 command, 0 files sent, 0 bytes, x lines not understood", 0},
        {"denied", 0},
        {"not answered (3 lines not understood)", 0},
    };
    for (const auto &[outcome, lines] : outcomes)
        EXPECT_EQ(linesNotUnderstood(outcome), lines) << outcome;

    LogStatistics statistics(std::nullopt, {2026, 12, 16});
    statistics.line(
        "  05 Dec 10:00:00 WEXP  request from Joe, 2:240/5.0 -> done, 0 commands, 0 "
        "files sent, 0 bytes, 3 lines not understood");
    statistics.line(
        "  05 Dec 10:00:01 WEXP  request from Joe, 2:240/5.0 -> done, 1 command, 0 "
        "files sent, 0 bytes, 1 line not understood");
    // Both mails come from the same name and address, so they share one entry and their lines add
    // up, 3 + 1 = 4.
    ASSERT_EQ(statistics.requesters().size(), 1u);
    EXPECT_EQ(statistics.requesters()[0].mails, 2);
    EXPECT_EQ(statistics.requesters()[0].notUnderstood, 4);
    std::ostringstream out;
    statistics.print(out);
    // The part about lines not understood ends the totals when there are some; in the earlier test
    // of the printed totals, with none, the line stops after the bytes.
    EXPECT_TRUE(out.str().ends_with(
        "\n2 request mails from 1 requester, 0 files sent, 0 bytes, 4 lines not understood\n"))
        << out.str();
}

// --html: a page that needs nothing else, a bar a day in each chart, no
// text of the log that a browser would take for markup.
TEST(Stats, TheWebPageChartsEachDayAndEscapesTheLog) {
    LogStatistics statistics = read(std::nullopt);
    // This get line supplies the markup characters: angle brackets in the requester and an
    // ampersand in the path. It also opens a fifth day, 4 Dec, with a file but no mail.
    statistics.line(
        "  04 Dec 10:00:00 WEXP  get for <script>x()</script>, 1:1/1.0: "
        "c:\\pub\\a&b.zip -> attached, 2048 bytes");
    const std::string page = statsPage(statistics);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page;
    // The sum is 7 + 9000 + 100 + 9000 + 2048 = 20155 bytes, or 19.7 KiB. Requesters rise to 6
    // through the added get line, while mails stay at the sample's 6.
    EXPECT_NE(page.find("<h1>Requests 2025-12-20 to 2026-12-04</h1>\n"
                        "<p>6 request mails from 6 requesters, 5 files sent, 19.7 KiB</p>\n"),
              std::string::npos)
        << page;
    std::size_t bars = 0;
    // The step ++at moves past the start of the match just found; without it find would return the
    // same place for ever.
    for (std::size_t at = 0; (at = page.find("<rect ", at)) != std::string::npos; ++at) ++bars;
    // Days without any mail still get their bar: 4 Dec has 0 mails and is counted in both charts.
    EXPECT_EQ(bars, 2 * 5u) << "five days in each of the two charts";
    EXPECT_NE(page.find("<title>2026-12-02: 3 mails</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<title>2026-12-04: 2.0 KiB</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>&lt;script&gt;x()&lt;/script&gt;, 1:1/1.0</td>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<td>c:\\pub\\a&amp;b.zip</td>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(page.find("src="), std::string::npos) << "nothing to fetch";
    EXPECT_EQ(page.find("href="), std::string::npos) << "nothing to fetch";

    TempDir dir;
    // The same log now goes through the command itself, from file to file. No day for today is
    // handed over here, and the check on the written page looks just at its first line, which
    // holds no date.
    dir.write("wexpost.log", kLog);
    StatsOptions options;
    options.logs = {dir.path() / "wexpost.log"};
    options.html = dir.path() / "stats.html";
    ::testing::internal::CaptureStdout();
    // With a file named for the page, nothing may appear on standard output between the capture
    // above and its end below.
    EXPECT_EQ(reportOutcome(statsCommand(HostConfig{}, options)), kExitOk);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(readFile(options.html).starts_with("<!DOCTYPE html>\n"));
}

// A log the user may not read says why, as the system says it.
TEST(Stats, ALogThatCannotBeReadIsReportedWithTheReason) {
    TempDir dir;
    StatsOptions options;
    // The directory is new and empty, so the file does not exist and opening it fails with the
    // system's own reason. That text is expected at the end of the message, after the full path.
    options.logs = {dir.path() / "none.log"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(reportOutcome(statsCommand(HostConfig{}, options)), kExitFailure);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "wexpost: cannot read the log " +
                                                            (dir.path() / "none.log").string() +
                                                            ": No such file or directory\n");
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
    // Two of the three reasons are the same and are counted together, although their mails have
    // different senders.
    ASSERT_EQ(statistics.unanswered().size(), 2u);
    EXPECT_EQ(statistics.unanswered()[0].why, "REPLYADDR is not one plain address");
    EXPECT_EQ(statistics.unanswered()[0].mails, 2);
    EXPECT_EQ(statistics.unanswered()[1].why, "gateway mail without a REPLYADDR line");
    EXPECT_EQ(statistics.unanswered()[1].mails, 1);
    ASSERT_EQ(statistics.requesters().size(), 4u);
    // One address does not make one requester: three senders here share 2:240/99.0 and stay apart
    // by their names.
    EXPECT_EQ(statistics.requesters()[0].notAnswered, 1);
    // The name holds an arrow without being quoted. The outcome starts at the later " -> ", and
    // what stands before it remains the name.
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
    // The literal is broken after \x9b because a hex escape takes in all hex digits that follow,
    // and the 2 would become part of it.
    statistics.line(
        "  01 Dec 10:00:01 WEXP  get for \x1b]0;pwned\x07\x9b"
        "2J, 1:1/1.0: c:\\pub\\a.zip "
        "-> attached, 7 bytes");
    statistics.line(
        "  01 Dec 10:00:02 WEXP  get for \"Bob: c:\\\\x -> y\", 2:240/6.0: \"c:\\\\pub\\\\a: "
        "b -> c\" -> attached, 5 bytes");
    ASSERT_EQ(statistics.requesters().size(), 2u);
    // The name is kept as the log has it, with its quotes and doubled backslashes; the raw
    // literals here show the stored text character by character.
    EXPECT_EQ(statistics.requesters()[1].name, R"("Bob: c:\\x -> y", 2:240/6.0)");
    ASSERT_EQ(statistics.files().size(), 2u);
    EXPECT_EQ(statistics.files()[1].path, R"("c:\\pub\\a: b -> c")");
    EXPECT_EQ(statistics.files()[1].bytes, 5);

    std::ostringstream out;
    statistics.print(out);
    const std::string text = out.str();
    // Each raw byte comes out as a backslash, an x and two hex digits, so a terminal gets plain
    // text instead of a control sequence.
    EXPECT_NE(text.find("\n\\x1b]0;pwned\\x07\\x9b2J, 1:1/1.0 "), std::string::npos) << text;
    // Counts whatever is not printable ASCII, line breaks aside. The cast gives a value from 0 to
    // 255 whether or not char is signed.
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
    // "2026-12-1x" has the right length and ends in a letter, so checking the length and the
    // dashes is not enough.
    for (const char *bad : {"2026-13-01", "2026-12-00", "26-12-01", "2026/12/01", "2026-12-1x", ""})
        EXPECT_FALSE(parseCivilDate(bad)) << bad;
}

// --since: a date, or a day counted back from today across months, years
// and leap days.
TEST(Stats, SinceTakesADateTodayYesterdayOrTheLastDays) {
    // Today is the first of the days counted, so "7d" goes back 6 days, from 16 to 10 Dec, and
    // "1d" is today. By the same rule "365d" reaches 17 Dec 2025. "0d" would be no day at all and
    // is refused, as are a sign, a missing number or unit, longer words and capitals.
    const struct {
        CivilDate today;
        const char *text;
        std::optional<CivilDate> since;
    } cases[] = {
        {{2026, 12, 16}, "2026-12-01", CivilDate{2026, 12, 1}},
        {{2026, 12, 16}, "today", CivilDate{2026, 12, 16}},
        {{2026, 12, 16}, "yesterday", CivilDate{2026, 12, 15}},
        {{2026, 12, 16}, "1d", CivilDate{2026, 12, 16}},
        {{2026, 12, 16}, "7d", CivilDate{2026, 12, 10}},
        {{2027, 1, 3}, "7d", CivilDate{2026, 12, 28}},
        {{2024, 3, 1}, "yesterday", CivilDate{2024, 2, 29}},
        {{2026, 3, 1}, "yesterday", CivilDate{2026, 2, 28}},
        {{2026, 12, 16}, "365d", CivilDate{2025, 12, 17}},
        {{2026, 12, 16}, "0d", std::nullopt},
        {{2026, 12, 16}, "d", std::nullopt},
        {{2026, 12, 16}, "7", std::nullopt},
        {{2026, 12, 16}, "-1d", std::nullopt},
        {{2026, 12, 16}, "7days", std::nullopt},
        {{2026, 12, 16}, "Yesterday", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(parseSince(c.text, c.today), c.since) << c.text;
}

}  // namespace
}  // namespace wexpost::host
