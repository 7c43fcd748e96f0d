/*
 * Checks the log from the format of one line up to what reaches the file when the process is
 * killed. The format is tested with a fixed time; the tests that write through a HostLog read the
 * file back and leave out the time. Gathered lines are held in memory until a flush, a full
 * buffer, the end of the log object or an ending signal writes them, and the tests go through
 * these ways for lost or reordered lines.
 */
#include "host/common/host_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>

#include "host/common/ending_signals.h"
#include "support/temp_dir.h"

namespace wexpost::host {
namespace {

// The C library counts months from 0, so 11 is December, as the expected lines show.
std::tm sampleTime() {
    std::tm time{};
    time.tm_mday = 6;
    time.tm_mon = 11;
    time.tm_hour = 5;
    time.tm_min = 4;
    time.tm_sec = 3;
    return time;
}

TEST(HostLog, FormatsInTheFidoNetStyle) {
    struct Case {
        char mark;
        const char *text;
        const char *line;
    };
    // Line ends at the end of a text are dropped but a blank there stays, and a newline inside
    // becomes a blank, so one entry cannot pose as two. Control characters come out as \x and two
    // hex digits, a tab as \x09, while the two bytes of a UTF-8 letter pass unchanged. A newline
    // as the mark turns into a blank.
    const Case cases[] = {
        {' ', "WexPost - Joe, 2:240/500.1", "  06 Dec 05:04:03 WEXP  WexPost - Joe, 2:240/500.1"},
        {'!', "Unknown keyword: \"WexPost x\"\n",
         "! 06 Dec 05:04:03 WEXP  Unknown keyword: \"WexPost x\""},
        {' ', "WEXPost - request for c:\\a.zip ",
         "  06 Dec 05:04:03 WEXP  WEXPost - request for c:\\a.zip "},
        {' ', "crlf ends\r\n\n", "  06 Dec 05:04:03 WEXP  crlf ends"},
        {' ', "two\nlines", "  06 Dec 05:04:03 WEXP  two lines"},
        {'\n', "no mark", "  06 Dec 05:04:03 WEXP  no mark"},
        // A control character that was not quoted where the line was made.
        {' ', "console: \x1b]0;x\x07\tb\x7f \xc3\xa4",
         "  06 Dec 05:04:03 WEXP  console: \\x1b]0;x\\x07\\x09b\\x7f \xc3\xa4"},
    };
    for (const Case &c : cases) EXPECT_EQ(HostLog::format(c.mark, c.text, sampleTime()), c.line);
}

TEST(HostLog, AppendsOneLinePerEntryToItsFile) {
    wexpost::testing::TempDir dir;
    const auto file = dir.write("wexpost.log", "earlier line\n");
    auto log = HostLog::open(file);
    ASSERT_TRUE(log) << log.error();
    // The first character is the mark and not part of the text: a blank here, an exclamation mark
    // in the next call.
    log->pluginLine(" WexPost - Joe, 2:240/500.1");
    log->pluginLine("!Unknown keyword: \"WexPost helpfile\"\n");
    log->pluginLine(" WEXPost - request for c:\\pub\\a.zip \n");
    // Neither an empty text nor one of line ends alone makes an entry, so five lines are expected:
    // the earlier one, three from the plug-in and the own entry.
    log->pluginLine("");
    log->pluginLine("\r\n");
    log->info("own entry");

    const std::string content = wexpost::testing::readFile(file);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(content.substr(start, end - start));
    ASSERT_EQ(lines.size(), 5u) << content;
    EXPECT_EQ(lines[0], "earlier line");
    EXPECT_EQ(lines[1].substr(0, 2), "  ");
    // Skips the two columns of the mark and the fifteen characters of "06 Dec 05:04:03", which
    // depend on the clock.
    EXPECT_EQ(lines[1].substr(17), " WEXP  WexPost - Joe, 2:240/500.1");
    EXPECT_EQ(lines[2].substr(0, 2), "! ");
    EXPECT_EQ(lines[2].substr(17), " WEXP  Unknown keyword: \"WexPost helpfile\"");
    EXPECT_EQ(lines[3].substr(17), " WEXP  WEXPost - request for c:\\pub\\a.zip ")
        << "the blank at its end stays";
    EXPECT_EQ(lines[4].substr(17), " WEXP  own entry");
}

TEST(HostLog, GatheredLinesWaitForTheFlushThenComeWholeAndInOrder) {
    wexpost::testing::TempDir dir;
    const auto file = dir.write("wexpost.log", "");
    auto opened = HostLog::open(file);
    ASSERT_TRUE(opened) << opened.error();
    // Kept in an optional so that reset() below can end the log while the test goes on to read the
    // file.
    std::optional<HostLog> log(std::move(*opened));
    log->gatherLines();
    log->info("first");
    log->pluginLine("!second\n");
    EXPECT_EQ(wexpost::testing::readFile(file), "") << "nothing written before the flush";
    log->flush();
    std::string content = wexpost::testing::readFile(file);
    ASSERT_EQ(std::count(content.begin(), content.end(), '\n'), 2) << content;
    EXPECT_LT(content.find("WEXP  first\n"), content.find("WEXP  second\n"));

    // More than the gathering holds: written as it fills, nothing lost.
    const std::string text(1000, 'x');
    // About 200 KB in all, followed by a single line of 102400 bytes, so the buffer has to be
    // written out several times on the way.
    for (int i = 0; i < 200; ++i) log->info(std::to_string(i) + text);
    log->info(std::string(100 * 1024, 'y'));  // a line larger than the gathering
    log.reset();                              // the log going away writes the rest
    content = wexpost::testing::readFile(file);
    // The two lines flushed before, the 200 of the loop and the large one make 203.
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 203) << content.size();
    EXPECT_LT(content.find("WEXP  199x"), content.find("WEXP  yyy"));
}

TEST(HostLog, AnEndingSignalWritesTheGatheredLinesBeforeItsOwn) {
    wexpost::testing::TempDir dir;
    const auto file = dir.path() / "wexpost.log";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The signal has to kill a process, so a child does the logging and the parent reads the file.
    // The child leaves through _exit so that it does not run the test program's own clean-up.
    if (child == 0) {
        auto log = HostLog::open(file);
        if (!log) ::_exit(1);
        logEndingSignalTo(log->descriptor());
        log->gatherLines();
        log->info("answered 2.msg");
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must still die of the signal after its lines are written. Had it survived raise(),
    // it would have exited with 0 and failed here.
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string content = wexpost::testing::readFile(file);
    const auto line = content.find("WEXP  answered 2.msg\n");
    ASSERT_NE(line, std::string::npos) << content;
    EXPECT_LT(line, content.find("WEXP  run ended by SIGTERM")) << content;
}

TEST(HostLog, AnUnwritableFileIsAnErrorNamingIt) {
    wexpost::testing::TempDir dir;
    // The directory is not there, so opening cannot create the file.
    const auto log = HostLog::open(dir.path() / "missing" / "wexpost.log");
    ASSERT_FALSE(log);
    EXPECT_NE(log.error().find("missing/wexpost.log"), std::string::npos) << log.error();
}

}  // namespace
}  // namespace wexpost::host
