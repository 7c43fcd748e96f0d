// The fixed replies: refusals, help text and status, each with its exact
// subject and body.
#include "reply/fixed_replies.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/permissions.h"
#include "core/settings.h"
#include "reply/help_reply.h"
#include "reply/status_reply.h"
#include "support/reply_request.h"

namespace wexpost::testing {
namespace {

TEST(FixedReplies, RefusalsHaveTheirTextsAndResults) {
    const struct {
        const char *name;
        std::function<int(const RequestState &)> send;
        const char *subject;
        std::string body;
    } cases[] = {
        {"not found",
         [](const RequestState &r) { return static_cast<int>(replyNotFound(r, "c:\\pub\\a.zip")); },
         "File not found!",
         "Your wexpost-request for c:\\pub\\a.zip was not successful,\r"
         "because the requested file was not found!\r\r"
         "Maybe you should order a new index...\r\r" +
             kTearLine},
        {"access violation",
         [](const RequestState &r) {
             return static_cast<int>(replyAccessViolation(r, "c:\\secret\\x"));
         },
         "Access violation!",
         "Your wexpost-request for c:\\secret\\x was not successful,\r"
         "because of an access violation!\r\r" +
             kTearLine},
        {"limit violation",
         [](const RequestState &r) {
             return static_cast<int>(replyLimitViolation(r, "c:\\big", 1024));
         },
         "Limit violation!",
         "Your wexpost-request for c:\\big has been denied!\r\r"
         "You are not allowed to request more than 1024 Bytes per mail,\r"
         "contact wexpost-adm for further questions!\r\r" +
             kTearLine},
        {"limit violation, negative limit",
         [](const RequestState &r) { return static_cast<int>(replyLimitViolation(r, "x", -5)); },
         "Limit violation!",
         "Your wexpost-request for x has been denied!\r\r"
         "You are not allowed to request more than -5 Bytes per mail,\r"
         "contact wexpost-adm for further questions!\r\r" +
             kTearLine},
        {"bad parts list, encoded",
         [](const RequestState &r) {
             return static_cast<int>(replyBadPartList(r, "c:\\pub\\big.zip", "43", 42, 1024));
         },
         "Bad parts list!",
         "Your wexpost-request for c:\\pub\\big.zip, part list 43, was not successful,\r"
         "because the file is cut into 42 parts at the part size of 1024 Bytes,\r"
         "numbered from 1 to 42 (the size command sets the part size).\r"
         "Ask for parts by number, for instance 3 or 3,5-7.\r\r" +
             kTearLine},
        {"bad parts list, one part",
         [](const RequestState &r) {
             return static_cast<int>(replyBadPartList(r, "c:\\pub\\a.zip", "1, x", 1, 61440));
         },
         "Bad parts list!",
         "Your wexpost-request for c:\\pub\\a.zip, part list 1, x, was not successful,\r"
         "because the file is cut into 1 part at the part size of 61440 Bytes,\r"
         "numbered from 1 to 1 (the size command sets the part size).\r"
         "Ask for parts by number, for instance 3 or 3,5-7.\r\r" +
             kTearLine},
        {"bad parts list, attached",
         [](const RequestState &r) {
             return static_cast<int>(replyBadPartList(r, "c:\\pub\\a.zip", "2", 1, std::nullopt));
         },
         "Bad parts list!",
         "Your wexpost-request for c:\\pub\\a.zip, part list 2, was not successful,\r"
         "because the file is sent whole, as a file attach:\r"
         "ask for it without a list of parts.\r\r" +
             kTearLine},
        {"too many replies for a file",
         [](const RequestState &r) {
             replyTooManyReplies(r, "c:\\pub\\big.bin", 200);
             return static_cast<int>(RequestStep::Done);
         },
         "Too many replies!",
         "Your wexpost-request for c:\\pub\\big.bin has been stopped!\r\r"
         "You are not allowed to receive more than 200 messages per mail,\r"
         "so the rest of your mail has not been carried out.\r"
         "Ask for fewer files, or for larger parts with the size command,\r"
         "contact wexpost-adm for further questions!\r\r" +
             kTearLine},
        {"too many replies for another command",
         [](const RequestState &r) {
             replyTooManyReplies(r, "", 7);
             return static_cast<int>(RequestStep::Done);
         },
         "Too many replies!",
         "Your wexpost-request has been stopped!\r\r"
         "You are not allowed to receive more than 7 messages per mail,\r"
         "so the rest of your mail has not been carried out.\r"
         "Ask for fewer files, or for larger parts with the size command,\r"
         "contact wexpost-adm for further questions!\r\r" +
             kTearLine},
        {"denied",
         [](const RequestState &r) {
             replyDenied(r);
             return static_cast<int>(RequestStep::Done);
         },
         "your wexpost request",
         "Your wexpost-request has been denied!\r\r"
         "You are not allowed to use wexpost on this site,\r"
         "contact wexpost-adm for further questions!\r\r" +
             kTearLine},
    };
    for (const auto &c : cases) {
        for (const RequesterKind kind : {RequesterKind::Direct, RequesterKind::Gateway}) {
            TestHost host;
            ReplyRequest request(host, kind);
            EXPECT_EQ(c.send(request.state()), static_cast<int>(RequestStep::Done)) << c.name;
            ASSERT_EQ(host.area().messages.size(), 1u) << c.name;
            const StoredMessage &m = host.area().messages[0];
            EXPECT_EQ(m.subject(), c.subject) << c.name;
            EXPECT_EQ(m.text, kind == RequesterKind::Gateway ? gatewayText(c.body) : c.body)
                << c.name;
            EXPECT_EQ(m.header.attributes, 0x0101u) << c.name;
        }
    }
}

TEST(FixedReplies, RefusalsGoOnWhenNoMessageCanBeCreated) {
    TestHost host;
    host.area().failOpen = true;
    ReplyRequest request(host, RequesterKind::Direct);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(replyNotFound(request.state(), "x"), RequestStep::Done);
    EXPECT_EQ(replyStatus(request.state(), Permissions{}), CommandState::NextLine);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(console,
              "WexPost : Couldn't create message.\n"
              "WexPost : Couldn't create message.\n");
    EXPECT_TRUE(host.area().messages.empty());
}

TEST(StatusReply, NamesTheLevel) {
    const struct {
        std::int32_t level;
        const char *name;
    } cases[] = {
        {-1, "None"},     {-2147483647 - 1, "None"},
        {0, "Disgrace"},  {1, "Limited"},
        {2, "Normal"},    {3, "Worthy"},
        {4, "Privil"},    {5, "Favored"},
        {6, "Extra"},     {7, "Clerk"},
        {8, "AsstSysop"}, {9, "Sysop"},
        {10, "Twit"},     {11, "Twit"},
        {500, "Twit"},    {2147483647, "Twit"},
    };
    for (const auto &c : cases) EXPECT_EQ(levelName(c.level), c.name) << c.level;
}

TEST(StatusReply, ShowsListsLevelAndLimit) {
    TestHost host;
    ReplyRequest request(host, RequesterKind::Gateway);
    Permissions permissions;
    permissions.readList = "|c:\\pub|d:\\|";
    permissions.maxLevel = 2;
    permissions.byteLimit = 0;
    EXPECT_EQ(replyStatus(request.state(), permissions), CommandState::NextLine);

    ASSERT_EQ(host.area().messages.size(), 1u);
    const StoredMessage &m = host.area().messages[0];
    EXPECT_EQ(m.subject(), "your status request");
    EXPECT_EQ(m.text, gatewayText("You can read from |c:\\pub|d:\\|\r"
                                  "You can not read from |\r"
                                  "Your Maxfiles-Level is Normal\r"
                                  "Your Limit is 0 Bytes\r\r" +
                                  kTearLine));
}

TEST(StatusReply, CarriesListsOfTheLongestAllowedLengthWhole) {
    TestHost host;
    ReplyRequest request(host, RequesterKind::Direct);
    Permissions permissions;
    permissions.readList = "|" + std::string(509, 'r') + "|";
    permissions.noReadList = "|" + std::string(509, 'n') + "|";
    permissions.byteLimit = -2147483647 - 1;
    replyStatus(request.state(), permissions);

    ASSERT_EQ(host.area().messages.size(), 1u);
    EXPECT_EQ(host.area().messages[0].text,
              "You can read from " + permissions.readList + "\rYou can not read from " +
                  permissions.noReadList +
                  "\rYour Maxfiles-Level is None\rYour Limit is -2147483648 Bytes\r\r" + kTearLine);
}

class HelpReply : public ::testing::Test {
protected:
    // Sends the help reply for a help file with `content`; the body sent, or
    // nothing when no reply was written.
    std::optional<std::string> helpFor(const std::string &content) {
        host_.configure("help", dir_.write("help.txt", content));
        return sendHelp();
    }
    std::optional<std::string> sendHelp() {
        ReplyRequest request(host_, RequesterKind::Direct);
        EXPECT_EQ(replyHelp(request.state()), CommandState::NextLine);
        if (host_.area().messages.empty()) return std::nullopt;
        EXPECT_EQ(host_.area().messages.size(), 1u);
        EXPECT_EQ(host_.area().messages.back().subject(), "your help request");
        return host_.area().messages.back().text;
    }

    TestHost host_;
    TempDir dir_;
};

TEST_F(HelpReply, LineEndsBecomeCarriageReturns) {
    const struct {
        const char *name;
        std::string file, body;
    } cases[] = {
        {"CR LF", "A\r\nB\r\nC\r\n", "A\rB\rC\r\r" + kTearLine},
        {"LF", "A\nB\nC\n", "A\rB\rC\r\r" + kTearLine},
        {"no last line end", "A\nB", "A\rB\r" + kTearLine},
        {"empty", "", "\r" + kTearLine},
        {"lone CR stays", "A\rB\r\r\n", "A\rB\r\r\r" + kTearLine},
        {"Ctrl-Z as last byte dropped", "A\r\n\x1A", "A\r\r" + kTearLine},
        {"Ctrl-Z elsewhere kept", "A\x1A\r\nB\n", "A\x1A\rB\r\r" + kTearLine},
        {"only the last Ctrl-Z dropped", "A\x1A\x1A", "A\x1A\r" + kTearLine},
        {"CR before the end", "A\r", "A\r\r" + kTearLine},
        {"NUL bytes left out", std::string("A\0B\n", 4), "AB\r\r" + kTearLine},
    };
    for (const auto &c : cases) {
        host_.area().messages.clear();
        EXPECT_EQ(helpFor(c.file), c.body) << c.name;
    }
}

TEST_F(HelpReply, SendsAtMost65000BytesCountedAfterReadingAsText) {
    // 13000 lines of "abcd\r\n" read as 65000 bytes; a line more is left out.
    std::string file;
    for (int i = 0; i < 13001; ++i) file += "abcd\r\n";
    std::string expected;
    for (int i = 0; i < 13000; ++i) expected += "abcd\r";
    EXPECT_EQ(helpFor(file), expected + "\r" + kTearLine);

    // A longer file is cut in the middle of a line, the tear line right behind.
    host_.area().messages.clear();
    const std::string letters(70000, 'x');
    EXPECT_EQ(helpFor(letters), std::string(65000, 'x') + "\r" + kTearLine);
}

TEST_F(HelpReply, PairsAcrossReadBlocksAreJoined) {
    // Put a CR LF pair across every plausible block boundary.
    std::string file;
    std::string expected;
    while (file.size() < 40000) {
        file += std::string(4095, 'y') + "\r\n";
        expected += std::string(4095, 'y') + "\r";
    }
    EXPECT_EQ(helpFor(file), expected + "\r" + kTearLine);
}

TEST_F(HelpReply, NoReplyWithoutAReadableHelpFile) {
    EXPECT_EQ(sendHelp(), std::nullopt);  // not configured
    host_.configure("help", dir_.file("missing.txt"));
    EXPECT_EQ(sendHelp(), std::nullopt);
    host_.configure("help", dir_.path());  // a directory
    EXPECT_EQ(sendHelp(), std::nullopt);
}

TEST_F(HelpReply, ReadsTheFileAnewForEveryRequest) {
    EXPECT_EQ(helpFor("one\n"), "one\r\r" + kTearLine);
    host_.area().messages.clear();
    EXPECT_EQ(helpFor("two\n"), "two\r\r" + kTearLine);
}

}  // namespace
}  // namespace wexpost::testing
