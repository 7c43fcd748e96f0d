// Intake: which mail is for the robot, its disposition, who sent it, the
// gateway's control lines and the request's log line.
#include "plugin/intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fido_address.h"
#include "core/settings.h"
#include "support/test_host.h"

namespace wexpost::testing {
namespace {

// Sends whole mails through a test host and checks what intake leaves behind: disposition, header
// attributes, log lines, console output and stored replies. A test configures the host first, then
// delivers, then reads the returned Delivery and the host's message area. Mail whose origin equals
// the configured gateway takes a path of its own, where the control lines decide whether and to
// whom an answer goes; GatewayIntake prepares that path. The constant here is what a Delivery
// shows as disposition when intake set none, and it differs from the 6, 7 and 14 that intake
// gives.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

// A mail whose body holds no command: the loop answers nothing, so only
// intake's effects show.
Mail quietMail() {
    Mail mail;
    // Empty is not the same as missing: a mail with an empty body still gets its two log lines,
    // one with std::nullopt gets none.
    mail.body = "";
    return mail;
}

TEST(Intake, RecipientMustBeOneOfTheRobotsNamesWhole) {
    // Case is ignored but nothing else is: a blank before or behind the name, a further letter or
    // a trailing hyphen makes it someone else's mail.
    const struct {
        const char *name;
        bool forRobot;
    } cases[] = {
        {"wexpost", true},   {"WEXPOST", true},    {"Wex-Post", true},  {"wex-post", true},
        {"wexpost ", false}, {"wexposter", false}, {"wex post", false}, {"", false},
        {" wexpost", false}, {"wexpost-", false},
    };
    for (const auto &c : cases) {
        TestHost host;
        Mail mail = quietMail();
        mail.to = c.name;
        const Delivery d = host.deliver(mail);
        EXPECT_EQ(d.result, 0);
        // The result is 0 for both kinds of mail, so only the disposition tells whether intake
        // took this one.
        EXPECT_EQ(d.disposition != kUntouched, c.forRobot) << '"' << c.name << '"';
    }
}

TEST(Intake, MailForSomeoneElseIsLeftAloneWithOneLineFeed) {
    TestHost host;
    Mail mail = quietMail();
    mail.to = "Sysop";
    const Delivery d = host.deliver(mail);
    EXPECT_EQ(d.disposition, kUntouched);
    EXPECT_EQ(d.header.attributes, mail.attributes);
    // The line feed is printed although nothing is logged. A mail that is for the robot but
    // refused prints nothing at all.
    EXPECT_EQ(d.console, "\n");
    EXPECT_TRUE(d.log.empty());
    EXPECT_TRUE(host.area().messages.empty());
}

TEST(Intake, DispositionFollowsTheFlags) {
    const struct {
        bool debug, killOrig;
        // Only disposition 14 changes the attributes, adding the bit 0x0004: 0x0009 becomes
        // 0x000D. Debug outranks KillOrig, so both together give 6, as debug alone does, and not
        // the 7 of KillOrig.
        std::uint32_t attributesBefore, disposition, attributesAfter;
    } cases[] = {
        {false, false, 0x0009, 14, 0x000D},
        {false, false, 0x000D, 14, 0x000D},  // already received: unchanged
        {false, true, 0x0009, 7, 0x0009},
        {true, false, 0x0009, 6, 0x0009},
        {true, true, 0x0009, 6, 0x0009},
    };
    for (const auto &c : cases) {
        TestHost host;
        if (c.debug) host.configure({"debug"});
        if (c.killOrig) host.configure({"KillOrig"});
        Mail mail = quietMail();
        mail.attributes = c.attributesBefore;
        const Delivery d = host.deliver(mail);
        EXPECT_EQ(d.disposition, c.disposition) << c.debug << c.killOrig;
        EXPECT_EQ(d.header.attributes, c.attributesAfter) << c.debug << c.killOrig;
    }
}

TEST(Intake, NullBodyGetsDispositionAndNothingElse) {
    TestHost host;
    Mail mail;
    mail.body = std::nullopt;
    const Delivery d = host.deliver(mail);
    // This is the disposition of any mail without flags; what is absent are the request line and
    // the closing line that even an empty body gets.
    EXPECT_EQ(d.disposition, 14u);
    EXPECT_TRUE(d.log.empty());
    EXPECT_EQ(d.console, "");
}

TEST(Intake, MailFromAnotherRobotIsNeverAnswered) {
    for (const char *sender : {"WexPost", "wex-post"}) {
        TestHost host;
        Mail mail;
        mail.from = sender;
        // The body holds commands, unlike that of quietMail, so an empty area shows a refusal and
        // not a lack of work. If robots answered each other, two of them could go on without end.
        mail.body = "help\rstatus\r";
        const Delivery d = host.deliver(mail);
        EXPECT_EQ(d.disposition, 14u);
        // The log keeps the sender's own spelling of the name, and this one line takes the place
        // of both the request line and the closing line.
        EXPECT_EQ(d.log, std::vector<std::string>{" request from " + std::string(sender) +
                                                  ", 2:240/500.1 -> not answered (mail from "
                                                  "another robot)"});
        EXPECT_EQ(d.console, "");
        EXPECT_TRUE(host.area().messages.empty());
    }
}

TEST(Intake, DirectRequestIsLoggedWithSenderAndOrigin) {
    TestHost host;
    host.configure("gateway", "2:240/500.0");
    Mail mail = quietMail();
    mail.origin = {2, 240, 500, 1};  // differs from the gateway in the point only
    const Delivery d = host.deliver(mail);
    // Two lines frame a request: the first names the sender, the last sums up what was done. Lines
    // of the commands stand between them, as the status line of the gated mail below does.
    EXPECT_EQ(d.log, (std::vector<std::string>{
                         " WexPost - Joe User, 2:240/500.1",
                         " request from Joe User, 2:240/500.1 -> done, 0 commands, 0 files sent, "
                         "0 bytes"}));
    EXPECT_EQ(d.console, "\n");
}

TEST(Intake, UnsignedAddressNumbersAreLoggedAsSuch) {
    TestHost host;
    Mail mail = quietMail();
    // Both 65535 and 40000 lie above 32767, the largest signed 16-bit number; read as signed they
    // would be logged as -1 and -25536.
    mail.origin = {65535, 40000, 1, 0};
    const Delivery d = host.deliver(mail);
    ASSERT_EQ(d.log.size(), 2u);  // the request's line, then the mail's closing line
    EXPECT_EQ(d.log[0], " WexPost - Joe User, 65535:40000/1.0");
}

// Every mail of this fixture comes from exactly the configured gateway address. If the origin
// differed in any number, even the point, the mail would be handled as a direct request and its
// reply lines would not be tested.
class GatewayIntake : public ::testing::Test {
protected:
    GatewayIntake() { host.configure("gateway", "2:240/500.0"); }
    // Passing std::nullopt means a mail without control data, which is a different input from an
    // empty control string.
    Delivery deliver(std::optional<std::string> control, std::string body = "") {
        Mail mail = quietMail();
        mail.origin = {2, 240, 500, 0};
        mail.control = std::move(control);
        mail.body = std::move(body);
        return host.deliver(mail);
    }
    // One host serves all deliveries of a test, so stored messages pile up in its area until the
    // test clears them; the log in a Delivery covers that delivery alone.
    TestHost host;
};

TEST_F(GatewayIntake, RequestIsLoggedWithReplyAddressAndGateway) {
    const Delivery d = deliver(gatewayControl("joe@example.org", "2:240/500.0 UUCP"));
    // The request line of the gateway form ends in a line feed of its own, which the direct form
    // lacks. The comparison is exact, so it must stay.
    EXPECT_EQ(d.log, (std::vector<std::string>{
                         " WexPost - joe@example.org via 2:240/500.0 - UUCP\n",
                         " request from joe@example.org via 2:240/500.0 - UUCP -> done, 0 "
                         "commands, 0 files sent, 0 bytes"}));
    EXPECT_EQ(d.console, "\n");
}

// A gated e-mail as the gateway writes it: its own control lines, then the
// mail's From: line and an empty line above the user's commands. The header
// line is no command and costs nothing.
TEST_F(GatewayIntake, AGatedMailIsAnsweredThroughTheGateway) {
    // The address in REPLYTO has a domain and no point, yet it is logged as 2:240/500.0. The
    // closing line counts 1 command, so the lines from --- down to the signature cost as little as
    // the header line.
    const Delivery d = deliver(
        "\x01MSGID: example.com 6a1b2c3d\x01REPLYADDR: joe@example.com"
        "\x01REPLYTO: 2:240/500@fidonet UUCP\x01"
        "CHRS: LATIN-1 2",
        "From: Joe Example <joe@example.com>\r\rstatus\r---\r-- \rJoe\r");
    EXPECT_EQ(d.log, (std::vector<std::string>{
                         " WexPost - joe@example.com via 2:240/500.0 - UUCP\n",
                         " status for joe@example.com via 2:240/500.0 - UUCP -> sent",
                         " request from joe@example.com via 2:240/500.0 - UUCP -> done, 1 "
                         "command, 0 files sent, 0 bytes"}));
    ASSERT_EQ(host.area().messages.size(), 1u);
    // The message goes to the name from REPLYTO; the e-mail user appears only on the TO: line that
    // opens the text.
    EXPECT_EQ(host.area().messages[0].toName(), "UUCP");
    EXPECT_TRUE(host.area().messages[0].text.starts_with("TO: joe@example.com\r\r"));
}

// Nothing is answered; the log says which line was missing.
TEST_F(GatewayIntake, WithoutBothReplyLinesNothingIsAnswered) {
    const std::string noAddress =
        " request from Joe User, 2:240/500.0 -> not answered (gateway mail without a REPLYADDR "
        "line)";
    const std::string noName =
        " request from Joe User, 2:240/500.0 -> not answered (gateway mail without a REPLYTO "
        "line with a name)";
    const struct {
        const char *control;
        // A reference to one of the two strings above, which outlive the table, so the rows can
        // share them.
        const std::string &line;
    } cases[] = {
        {"\x01REPLYADDR joe@example.org", noName},
        {"\x01REPLYTO 2:240/500.0 UUCP", noAddress},
        {"\x01REPLYADDR joe@example.org\x01REPLYTO 2:240/500.0", noName},  // no name
        {"\x01REPLYADDR\x01REPLYTO 2:240/500.0 UUCP", noAddress},          // keyword alone
        {"\x01REPLYADDR \x01REPLYTO 2:240/500.0 UUCP", noAddress},         // empty value
        {"", noAddress},
    };
    for (const auto &c : cases) {
        const Delivery d = deliver(std::string(c.control));
        EXPECT_EQ(d.disposition, 14u);
        EXPECT_EQ(d.log, std::vector<std::string>{c.line}) << c.control;
        EXPECT_EQ(d.console, "");
        EXPECT_TRUE(host.area().messages.empty());
    }
    // A mail without control data is reported just like one whose control string is empty.
    const Delivery none = deliver(std::nullopt);
    EXPECT_EQ(none.log, std::vector<std::string>{noAddress});
}

// Lines a sender adds to forge where the replies go, or that are not what a
// gateway writes: none of them is answered anywhere but at the gateway's own
// address, and the malformed ones are logged.
TEST_F(GatewayIntake, ForgedOrMalformedReplyLinesAreNeverAnswered) {
    const std::string gateway = "\x01REPLYADDR joe@example.org\x01REPLYTO 2:240/500.0 UUCP";
    // A malformed line is logged with a leading exclamation mark, a missing one with a blank, so
    // the two can be told apart in the log.
    const std::string badAddress =
        "!request from Joe User, 2:240/500.0 -> not answered (REPLYADDR is not one plain "
        "address)";
    const std::string badReplyTo =
        "!request from Joe User, 2:240/500.0 -> not answered (REPLYTO is not an address and a "
        "name)";
    const std::string noAddress =
        " request from Joe User, 2:240/500.0 -> not answered (gateway mail without a REPLYADDR "
        "line)";
    const std::string answered = " WexPost - joe@example.org via 2:240/500.0 - UUCP\n";
    // The first line of each kind counts even when it is unusable. The last row puts an empty
    // REPLYADDR before a good one and still gets no answer; substr(1) drops the \x01 of the
    // gateway string there, because the literal before it already ends in one.
    const struct {
        const char *name;
        std::string control;
        std::string log;  // the first log line
    } cases[] = {
        {"well formed", gateway, answered},
        {"lines appended at the end",
         gateway + "\x01REPLYADDR evil@evil.org\x01REPLYTO 9:9/9.0 Evil", answered},
        {"two addresses", "\x01REPLYADDR evil@evil.org, joe@example.org\x01REPLYTO 2:240/500 UUCP",
         badAddress},
        {"comment", "\x01REPLYADDR evil@evil.org (joe@example.org\x01REPLYTO 2:240/500 UUCP",
         badAddress},
        {"line feed", "\x01REPLYADDR joe@example.org\nTO: evil@evil.org\x01REPLYTO 2:240/500 UUCP",
         badAddress},
        {"too long",
         "\x01REPLYADDR " + std::string(300, 'a') + "@example.org\x01REPLYTO 2:240/500 UUCP",
         badAddress},
        {"first line malformed, a later one not",
         "\x01REPLYADDR <x@y>\x01REPLYTO 2:240/500 UUCP\x01REPLYADDR joe@example.org", badAddress},
        {"gateway address not an address", "\x01REPLYADDR joe@example.org\x01REPLYTO 2:240 UUCP",
         badReplyTo},
        {"gateway address with words", "\x01REPLYADDR joe@example.org\x01REPLYTO gateway UUCP",
         badReplyTo},
        {"control character in the name",
         "\x01REPLYADDR joe@example.org\x01REPLYTO 2:240/500 UU\rCP", badReplyTo},
        {"name too long",
         "\x01REPLYADDR joe@example.org\x01REPLYTO 2:240/500 " + std::string(256, 'n'), badReplyTo},
        {"empty first REPLYADDR", "\x01REPLYADDR \x01" + gateway.substr(1), noAddress},
    };
    for (const auto &c : cases) {
        // The rows share the fixture's host, so a reply left by the row before would be counted
        // here.
        host.area().messages.clear();
        // The body needs a real command: with an empty one no reply would be stored whether the
        // mail was refused or not.
        const Delivery d = deliver(c.control, "status\r");
        ASSERT_FALSE(d.log.empty()) << c.name;
        EXPECT_EQ(d.log[0], c.log) << c.name;
        // A refused mail ends with that single line, and the status command in its body is not
        // run.
        if (c.log != answered) {
            EXPECT_EQ(d.log.size(), 1u) << c.name;
            EXPECT_TRUE(host.area().messages.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(host.area().messages.size(), 1u) << c.name;
        const StoredMessage &reply = host.area().messages[0];
        // Searching from position 0 only makes rfind a test for a prefix: the reply must open with
        // the gateway's recipient, not merely contain it.
        EXPECT_EQ(reply.text.rfind("TO: joe@example.org\r\r", 0), 0u) << c.name;
        EXPECT_EQ(reply.toName(), "UUCP") << c.name;
        const NetAddress to = reply.header.destination;
        // In the row with appended lines this proves that 9:9/9.0 did not become the destination.
        EXPECT_TRUE(sameAddress(to, NetAddress{2, 240, 500, 0})) << c.name;
    }
}

TEST_F(GatewayIntake, LongLogLineIsCutToItsBuffer) {
    const Delivery d =
        deliver(gatewayControl(std::string(200, 'x') + "@example.org", "2:240/500.0 UUCP"));
    ASSERT_EQ(d.log.size(), 2u);  // the request's line, then the mail's closing line
    // The address has 212 characters and is itself within the limit of 255. The log line keeps the
    // 11 characters of " WexPost - " and the first 108 of the address.
    EXPECT_EQ(d.log[0].size(), 119u);
    EXPECT_EQ(d.log[0].rfind(" WexPost - xxx", 0), 0u);
}

}  // namespace
}  // namespace wexpost::testing
