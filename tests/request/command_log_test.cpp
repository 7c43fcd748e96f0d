// The log lines that account for every command and every request mail:
// who asked, for what, what came of it, and the bytes sent.
#include "request/command_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_base_fixture.h"
#include "support/reply_request.h"
#include "support/test_host.h"

namespace wexpost::testing {
namespace {

// Delivers whole request mails to a test host and compares the log lines that account for them:
// one for each command carried out or turned down, then a closing line with the totals. direct()
// and gateway() make a mail from a body, deliver it and drop the request's own line; accountOf()
// leaves out the lines the deliveries write themselves. Permissions and other settings have to be
// in place before the mail is delivered, since they decide the outcomes that the log reports.
constexpr const char *kDirect = "Joe User, 2:240/500.1";
constexpr const char *kBehindGateway = "joe@example.org via 2:240/77.0 - UUCP";

// Holds files of known size below a mapped drive c:. With a limit of 1000 bytes a.zip (100) can be
// sent and big.bin (3000) cannot, while x.zip lies outside c:\pub, the directory the tests open
// for reading.
class CommandLogTest : public ::testing::Test {
protected:
    CommandLogTest() {
        host_.configure("gateway", "2:240/77.0");
        dir_.write("c/pub/a.zip", std::string(100, 'a'));
        dir_.write("c/pub/big.bin", std::string(3000, 'b'));
        dir_.write("c/secret/x.zip", "secret");
    }

    // Writes the rules to a file and hands its path to the host, so call it before direct() or
    // gateway().
    void permissions(const std::string &content) {
        host_.configure("Permission", dir_.write("wexpost.per", content));
    }
    // The log lines of a mail, the request's own line left out.
    std::vector<std::string> direct(const std::string &body) {
        Mail mail;
        mail.body = body;
        return withoutRequestLine(host_.deliver(mail).log);
    }
    // The origin marks this as a gateway's mail, as the constructor configures a gateway; the
    // requester behind it is named only in the control information.
    std::vector<std::string> gateway(const std::string &body) {
        Mail mail;
        mail.origin = kGatewayAddress;
        mail.control = gatewayControl(kReplyAddress, "2:240/77.0 " + std::string(kGatewayName));
        mail.body = body;
        return withoutRequestLine(host_.deliver(mail).log);
    }
    // The first line is checked before it is dropped, so that no other line gets lost unnoticed.
    // ASSERT cannot be used in a function that returns a value, hence EXPECT and an if that keeps
    // front() and erase() off an empty log.
    static std::vector<std::string> withoutRequestLine(std::vector<std::string> log) {
        EXPECT_FALSE(log.empty());
        if (!log.empty()) {
            EXPECT_EQ(log.front().rfind(" WexPost - ", 0), 0u) << log.front();
            log.erase(log.begin());
        }
        return log;
    }
    // Only the lines of this account, not the deliveries' own.
    static std::vector<std::string> accountOf(const std::vector<std::string> &log) {
        std::vector<std::string> lines;
        // The comparison is case-sensitive: "WEXPost" begins a delivery's line, "WexPost" the
        // request's own, which therefore passes this filter.
        for (const std::string &line : log)
            if (line.rfind(" WEXPost - ", 0) != 0) lines.push_back(line);
        return lines;
    }

    TestHost host_;
    TempDir dir_;
    // Must stay declared behind dir_, which its initializer uses. Members are destroyed in reverse
    // order, so the mapping also goes before the directory does.
    DriveMap drives_{"c=" + dir_.file("c")};
};

TEST_F(CommandLogTest, EachGetIsLoggedWithItsOutcomeAndBytes) {
    permissions("fido=* read=c:\\pub drive=c: limit=1000\n");
    const std::vector<std::string> log = direct(
        "get \\pub\\a.zip\rget c:\\pub\\none.zip\rget c:\\secret\\x.zip\rget c:\\pub\\big.bin\r");
    const std::string who = kDirect;
    // All four gets count as commands whatever came of them, but files and bytes count only what
    // was sent. The first get names no drive and is logged with the c: of the drive rule.
    EXPECT_EQ(
        accountOf(log),
        (std::vector<std::string>{
            " get for " + who + ": c:\\pub\\a.zip -> attached, 100 bytes",
            " get for " + who + ": c:\\pub\\none.zip -> not found",
            " get for " + who + ": c:\\secret\\x.zip -> access violation (outside the read list)",
            " get for " + who +
                ": c:\\pub\\big.bin -> limit violation, 3000 bytes (limit 1000 bytes per "
                "mail)",
            " request from " + who + " -> done, 4 commands, 1 file sent, 100 bytes"}));
    // The delivery's own line stays as it was, before the account of its get.
    EXPECT_EQ(log[0], " WEXPost - request for c:\\pub\\a.zip ");
}

TEST_F(CommandLogTest, AGatewayRequesterIsNamedByReplyAddressAndGetsParts) {
    permissions("rfc=*@example.org read=c:\\pub limit=10k\n");
    // 3000 bytes at 45 a line are 67 lines. A part of 1024 bytes takes 17 lines, so 67 / 17
    // rounded up gives the 4 parts expected below. The size command sends no message of its own.
    const std::vector<std::string> log = gateway("size 1k\rget c:\\pub\\big.bin\rstatus\r");
    const std::string who = kBehindGateway;
    EXPECT_EQ(accountOf(log),
              (std::vector<std::string>{
                  " size for " + who + ": 1k -> parts of 1024 bytes",
                  " get for " + who + ": c:\\pub\\big.bin -> sent as 4 parts, 3000 bytes",
                  " status for " + who + " -> sent",
                  " request from " + who + " -> done, 3 commands, 1 file sent, 3000 bytes"}));
    EXPECT_EQ(host_.area().messages.size(), 5u) << "the four parts announced and the status";
}

TEST_F(CommandLogTest, HelpSaysWhyItWasNotAnswered) {
    permissions("fido=*\n");
    EXPECT_EQ(direct("help\r"),
              (std::vector<std::string>{" help for " + std::string(kDirect) +
                                            " -> not answered (no help file configured)",
                                        " request from " + std::string(kDirect) +
                                            " -> done, 1 command, 0 files sent, 0 bytes"}));
    // A later help setting replaces the earlier one, so the test goes from none to a missing file
    // to a readable one. The path is logged only where the file cannot be read.
    host_.configure("help", dir_.file("missing.hlp"));
    EXPECT_EQ(direct("help\r").front(), " help for " + std::string(kDirect) + ": " +
                                            dir_.file("missing.hlp") +
                                            " -> not answered (cannot read the help file)");
    host_.configure("help", dir_.write("help.hlp", "get NAME\n"));
    EXPECT_EQ(direct("help\r").front(), " help for " + std::string(kDirect) + " -> sent");
}

// Lines that held no command leave their trace in the closing line, and
// only there: the closing line of a mail without such lines is as it was.
TEST_F(CommandLogTest, TheClosingLineCountsTheLinesNotUnderstood) {
    permissions("fido=* read=c:\\pub limit=1m\nrfc=* read=c:\\pub limit=1m\n");
    const std::string who = kDirect, behind = kBehindGateway;
    // The greeting, "getfile a.zip" and "thanks" make the 3 lines; the blank line is not counted.
    // A word that merely begins with "get" is no get.
    EXPECT_EQ(direct("Hello robot,\r\rgetfile a.zip\rget c:\\pub\\a.zip\rthanks\r").back(),
              " request from " + who +
                  " -> done, 1 command, 1 file sent, 100 bytes, 3 lines not understood");
    EXPECT_EQ(direct("status\rsend me everything\r").back(),
              " request from " + who +
                  " -> done, 1 command, 0 files sent, 0 bytes, 1 line not understood");
    // A gateway's mail begins with the sender's header line, which is not
    // the requester's doing.
    EXPECT_EQ(gateway("From: Joe <joe@example.org>\r\rstatus\r").back(),
              " request from " + behind + " -> done, 1 command, 0 files sent, 0 bytes");
    EXPECT_EQ(gateway("From: Joe <joe@example.org>\r\rstatus\rsned a.zip\r").back(),
              " request from " + behind +
                  " -> done, 1 command, 0 files sent, 0 bytes, 1 line not understood");
}

TEST_F(CommandLogTest, ARefusedRequesterIsLoggedAsDenied) {
    // The requester is in zone 2, so this rule for zone 3 does not fit. The mail is refused as a
    // whole: its two commands get no lines, and the closing line carries no counts.
    permissions("fido=3:*\n");
    EXPECT_EQ(direct("help\rget c:\\pub\\a.zip\r"),
              std::vector<std::string>{" request from " + std::string(kDirect) + " -> denied"});
}

TEST_F(CommandLogTest, LinesAreNotCutWherePathAndRequesterAreLong) {
    permissions("rfc=* read=c:\\pub limit=1m\n");
    // Name and reply address alone come to 120 + 212 = 332 characters, and the get's line must
    // hold both in full.
    const std::string name(120, 'n');
    const std::string replyAddress = std::string(200, 'j') + "@example.org";
    dir_.write("c/pub/" + name, "x");
    Mail mail;
    mail.origin = kGatewayAddress;
    mail.control = gatewayControl(replyAddress, "2:240/77.0 UUCP");
    mail.body = "get c:\\pub\\" + name + "\r";
    // The mail is delivered without the helpers, as it needs a reply address of its own. The
    // request's line is therefore still in front, and the get stands at index 1.
    const std::vector<std::string> log = accountOf(host_.deliver(mail).log);
    ASSERT_EQ(log.size(), 3u);  // the request's line (cut to its buffer), the get, the mail
    EXPECT_EQ(log[1], " get for " + replyAddress + " via 2:240/77.0 - UUCP: c:\\pub\\" + name +
                          " -> sent as 1 part, 1 byte");
}

}  // namespace
}  // namespace wexpost::testing
