#include "host/common/host_log.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace wexpost::host {
namespace {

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
    log->pluginLine(" WexPost - Joe, 2:240/500.1");
    log->pluginLine("!Unknown keyword: \"WexPost helpfile\"\n");
    log->pluginLine(" WEXPost - request for c:\\pub\\a.zip \n");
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
    EXPECT_EQ(lines[1].substr(17), " WEXP  WexPost - Joe, 2:240/500.1");
    EXPECT_EQ(lines[2].substr(0, 2), "! ");
    EXPECT_EQ(lines[2].substr(17), " WEXP  Unknown keyword: \"WexPost helpfile\"");
    EXPECT_EQ(lines[3].substr(17), " WEXP  WEXPost - request for c:\\pub\\a.zip ")
        << "the blank at its end stays";
    EXPECT_EQ(lines[4].substr(17), " WEXP  own entry");
}

TEST(HostLog, AnUnwritableFileIsAnErrorNamingIt) {
    wexpost::testing::TempDir dir;
    const auto log = HostLog::open(dir.path() / "missing" / "wexpost.log");
    ASSERT_FALSE(log);
    EXPECT_NE(log.error().find("missing/wexpost.log"), std::string::npos) << log.error();
}

}  // namespace
}  // namespace wexpost::host
