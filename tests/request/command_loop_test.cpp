// Whole request mails through FEATURENETMSG: the command loop, the
// permission check, file resolution and the replies together.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/file_base_fixture.h"
#include "support/reply_request.h"
#include "support/scoped_environment.h"
#include "support/test_host.h"

namespace wexpost::testing {
namespace {

// Fills the text from a fixed formula, so a test can call it again with the same size to get the
// expected content: the bytes run 3, 10, 17 and so on. As 7 and 256 share no factor, the pattern
// takes every byte value, control characters included, before it repeats after 256 bytes.
std::string bytes(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return text;
}

// Base of the tests here: it lays out a small drive c: in a temporary directory and plays whole
// mails through the host. Replies collect in the host's area across deliveries, so a test that
// sends several mails either reads on from the earlier replies or clears the area first.
class RequestMailTest : public ::testing::Test {
protected:
    // The sizes matter to the tests: a.zip and b.zip fit a limit of 150 singly but not together,
    // two.bin makes three parts at part size 100, and big.bin exceeds a limit of 1k. The secret
    // directory stands beside pub, outside what read=c:\pub opens. No permission file is
    // configured here, which one test depends on.
    RequestMailTest() {
        host_.configure("gateway", "2:240/77.0");
        dir_.write("c/pub/a.zip", bytes(100));
        dir_.write("c/pub/b.zip", bytes(100));
        dir_.write("c/pub/empty.zip", "");
        dir_.write("c/pub/two.bin", bytes(200));
        dir_.write("c/pub/big.bin", bytes(3000));
        dir_.write("c/secret/x.zip", "secret");
    }

    // Writes the permission file and points the setting at it. The name is the same on each call,
    // so a second call within a test replaces the rules of the first.
    void permissions(const std::string &content) {
        host_.configure("Permission", dir_.write("wexpost.per", content));
    }
    // Delivers a body with the default sender and origin of Mail, which the log names as "Joe
    // User, 2:240/500.1". Such a requester is matched against the fido= lines and receives files
    // as attaches.
    Delivery direct(const std::string &body) {
        Mail mail;
        mail.body = body;
        return host_.deliver(mail);
    }
    Delivery gateway(const std::string &body) {
        Mail mail;
        mail.origin = kGatewayAddress;
        mail.control = gatewayControl(kReplyAddress, "2:240/77.0 " + std::string(kGatewayName));
        mail.body = body;
        return host_.deliver(mail);
    }
    // A reference to the live list, not a snapshot: it grows with each reply and empties when a
    // test clears the area. Copy it to keep replies beyond that point.
    const std::vector<StoredMessage> &messages() { return host_.area().messages; }
    // The account of a mail's commands in the log, the closing line left out.
    static std::vector<std::string> commandLines(const Delivery &delivery) {
        // A command's line reads " get for <requester>: <path> -> <outcome>", so " for " picks it
        // out. The closing line says " request from " instead, and lines that begin with "
        // WEXPost" are dropped even if they hold " for ".
        std::vector<std::string> lines;
        for (const std::string &line : delivery.log)
            if (line.find(" for ") != std::string::npos && line.rfind(" WEXPost", 0) != 0)
                lines.push_back(line);
        return lines;
    }
    std::vector<std::string> subjects() const { return host_.area().subjects(); }

    // The order of these members counts: drives_ is built from a path inside dir_, so dir_ must be
    // declared before it. Destruction runs the other way, so the drive mapping goes before the
    // directory it points into.
    TestHost host_;
    TempDir dir_;
    DriveMap drives_{"c=" + dir_.file("c")};
};

// The status and help after the mark would add two replies if they were run. The lone line feed on
// the console shows that the mail was still accepted and finished normally.
TEST_F(RequestMailTest, EndMarkEndsTheMail) {
    permissions("fido=* read=c:\\pub\n");
    const Delivery delivery = direct("status\r---\rstatus\rhelp\r");
    EXPECT_EQ(subjects(), std::vector<std::string>{"your status request"});
    EXPECT_EQ(delivery.console, "\n");
    EXPECT_EQ(delivery.result, 0);
}

// Text after the three dashes makes no difference: a message editor's tear line stops the commands
// just as the bare mark does.
TEST_F(RequestMailTest, TearLineEndsTheMail) {
    permissions("fido=* read=c:\\pub\n");
    const Delivery delivery = direct("status\r--- GoldED 3.0.1\rstatus\r");
    EXPECT_EQ(subjects(), std::vector<std::string>{"your status request"});
    EXPECT_EQ(delivery.console, "\n");
}

TEST_F(RequestMailTest, BodyEndsWithoutEndMark) {
    permissions("fido=*\n");
    // Empty lines, blank lines and unknown text are passed over without a reply, and four dashes
    // are no end mark, since the status behind them is answered. That last status has no CR, so
    // the end of the body must end a command too.
    EXPECT_EQ(direct("status\r\r  \rhello there\r----\rstatus").console, "\n");
    EXPECT_EQ(messages().size(), 2u);
    // An empty body still counts as an accepted mail and gives the line feed, but it adds no reply
    // to the two already there.
    EXPECT_EQ(direct("").console, "\n");
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(RequestMailTest, RefusedRequesterGetsOneDeniedReplyAndNoLineFeed) {
    // Neither rule fits its requester: 2:240/500.1 is not in zone 3, and the gateway's sender is
    // at example.org, not example.net.
    permissions("fido=3:*\nrfc=*@example.net\n");
    // Both mails are delivered while the list is built, in the order written, so the direct reply
    // is message 0 and the gateway reply message 1 before the loop body runs at all.
    for (const Delivery &delivery : {direct("help\rstatus\rget c:\\pub\\a.zip\r"),
                                     gateway("help\rstatus\rget c:\\pub\\a.zip\r")}) {
        EXPECT_EQ(delivery.console, "");
        EXPECT_EQ(delivery.result, 0);
    }
    ASSERT_EQ(subjects(),
              (std::vector<std::string>{"your wexpost request", "your wexpost request"}));
    EXPECT_EQ(messages()[0].text,
              "Your wexpost-request has been denied!\r\rYou are not allowed to use wexpost on "
              "this site,\rcontact wexpost-adm for further questions!\r\r" +
                  kTearLine);
    // The gateway reply carries the same refusal behind its addressing lines, hence the comparison
    // with the start of the text only.
    EXPECT_EQ(messages()[1].text.rfind(gatewayText("Your wexpost-request has been denied!"), 0),
              0u);
}

TEST_F(RequestMailTest, LimitSpanningTwoGets) {
    permissions("fido=* read=c:\\pub limit=150\n");
    // The count goes 100, then 200 with b.zip, which passes 150 and is refused. The empty file
    // adds nothing, but the count still stands at 200.
    const Delivery delivery =
        direct("get c:\\pub\\a.zip\rget c:\\pub\\b.zip\rget c:\\pub\\empty.zip\r---");
    ASSERT_EQ(subjects(),
              (std::vector<std::string>{"c:\\pub\\a.zip", "Limit violation!", "Limit violation!"}));
    // Masking before comparing requires both bits to be set and leaves the other attribute bits
    // free.
    EXPECT_EQ(messages()[0].header.attributes & 0x0210u, 0x0210u);
    // The refused size stays counted, so even the empty file is refused.
    EXPECT_EQ(messages()[1].text,
              "Your wexpost-request for c:\\pub\\b.zip has been denied!\r\rYou are not allowed "
              "to request more than 150 Bytes per mail,\rcontact wexpost-adm for further "
              "questions!\r\r" +
                  kTearLine);
    EXPECT_NE(messages()[2].text.find("c:\\pub\\empty.zip"), std::string::npos);
    EXPECT_EQ(delivery.console, "\n");
    // The next mail starts counting afresh.
    direct("get c:\\pub\\b.zip");
    EXPECT_EQ(subjects().back(), "c:\\pub\\b.zip");
}

TEST_F(RequestMailTest, RefusalsNameThePath) {
    permissions("fido=* read=c:\\pub|c:\\missing drive=c:\n");
    // The cases in turn: a path without a drive takes c: from drive=; two paths lie in secret, one
    // of them reached through ".."; c:\public shares its first letters with c:\pub but is another
    // directory; c:\pub itself is a directory, not a file; a bare name has no file base to be
    // found in; and c:\missing is readable but does not exist.
    direct(
        "get /pub/none.zip\rget c:\\secret\\x.zip\rget \\pub\\..\\secret\\x.zip\r"
        "get c:\\public\\x.zip\rget c:\\pub\rget nothere.zip\rget c:\\missing\\x\r");
    ASSERT_EQ(subjects(),
              (std::vector<std::string>{"File not found!", "Access violation!", "Access violation!",
                                        "Access violation!", "File not found!", "File not found!",
                                        "File not found!"}));
    // The refusals show the path with its drive and backslashes filled in but with ".." left
    // standing, while the bare name stays as it was asked for.
    const std::string paths[] = {
        "c:\\pub\\none.zip", "c:\\secret\\x.zip", "c:\\pub\\..\\secret\\x.zip",
        "c:\\public\\x.zip", "c:\\pub",           "nothere.zip",
        "c:\\missing\\x"};
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        EXPECT_EQ(messages()[i].text.rfind("Your wexpost-request for " + paths[i] + " was not", 0),
                  0u)
            << messages()[i].text;
    }
}

// What a reply repeats of a request holds no control character: a path with
// a line feed and a ^A in the refusals, a file so named in the subjects and
// begin line of its parts, a sender so named in the recipient. No reply holds
// a byte below 0x20 but its CR line ends, no line of it begins with ^A, and
// no log line holds a control character but the line feed that ends it.
TEST_F(RequestMailTest, RepliesRepeatNoControlCharacterOfTheRequest) {
    // Both files lie in the readable tree but differ in size: the first is sent as one part, the
    // second exceeds the limit of 1k. That puts the odd name through a delivery as well as through
    // a refusal.
    dir_.write("c/pub/e\n\x01x.bin", bytes(100));
    dir_.write("c/pub/big\n\x01.bin", bytes(3000));
    permissions("fido=* read=c:\\pub limit=1k\nrfc=* read=c:\\pub limit=1k\n");
    Mail mail;
    mail.from = "Joe\x01User";
    // The literal is split after \x01 because a hex escape takes as many hex digits as follow, and
    // the F of FLAGS would become part of it.
    mail.body =
        "get c:\\pub\\x\n\x01"
        "FLAGS DIR\rget c:\\secret\\x\n\x01y\r";
    std::vector<std::string> log = host_.deliver(mail).log;
    const Delivery parts = gateway("get c:\\pub\\e\n\x01x.bin\rget c:\\pub\\big\n\x01.bin\r");
    log.insert(log.end(), parts.log.begin(), parts.log.end());
    // Set only now, as the first two mails need two replies apiece without being stopped. Even
    // with a cap of 1 this mail gets its status reply and the closing one.
    host_.configure("maxreplies", "1");
    mail.body = "status\rget c:\\pub\\x\n\x01y\r";
    const Delivery stopped = host_.deliver(mail);
    log.insert(log.end(), stopped.log.begin(), stopped.log.end());

    ASSERT_EQ(subjects(), (std::vector<std::string>{"File not found!", "Access violation!",
                                                    "file e??x.bin part 1/1", "Limit violation!",
                                                    "your status request", "Too many replies!"}));
    const std::string openings[] = {
        "Your wexpost-request for c:\\pub\\x??FLAGS DIR was not successful,\r",
        "Your wexpost-request for c:\\secret\\x??y was not successful,\r",
        "TO: joe@example.org\r\rwexpost-begin\rbegin ",
        "TO: joe@example.org\r\rYour wexpost-request for c:\\pub\\big??.bin has been denied!\r",
        "You can read from c:\\pub\r",
        "Your wexpost-request for c:\\pub\\x??y has been stopped!\r"};
    for (std::size_t i = 0; i < std::size(openings); ++i)
        EXPECT_EQ(messages()[i].text.rfind(openings[i], 0), 0u) << messages()[i].text;
    EXPECT_NE(messages()[2].text.find(" e??x.bin\r"), std::string::npos) << messages()[2].text;
    EXPECT_EQ(messages()[0].toName(), "Joe?User");

    for (const StoredMessage &message : messages()) {
        const std::string &text = message.text;
        for (const char c : text) {
            // Plain char may be signed, and a byte from 0x80 up would then compare as less than
            // 0x20 and fail the check wrongly.
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 || byte == '\r') << "byte " << int(byte) << " in " << text;
        }
        for (const std::string &field : {message.subject(), message.toName()})
            EXPECT_EQ(std::count_if(field.begin(), field.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                      0)
                << field;
    }
    for (const std::string &line : log) {
        // Cuts off the line feed at the end, so that one further inside still counts as an error.
        // For a line of nothing but line feeds the search gives npos, and npos + 1 is 0, which
        // leaves an empty view.
        const std::string_view text =
            std::string_view(line).substr(0, line.find_last_not_of('\n') + 1);
        EXPECT_EQ(std::count_if(text.begin(), text.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                  0)
            << line;
    }
}

// A direct requester receives a file under its name: a name FidoNet cannot
// carry is answered as not found, and the log says why; a path too long for
// the subject is attached when the host writes the flow lines.
TEST_F(RequestMailTest, AnAttachThatCannotBeCarriedIsAnsweredNotFound) {
    // The outbound has to be set before the delivery, for the second get depends on it: its path
    // is too long for a subject.
    const ScopedEnvironment outbound("WEXPOST_OUTBOUND", "/var/spool/ftn/outb");
    dir_.write("c/pub/a b.zip", "x");
    // The full path comes to 106 characters: 7 for c:\pub\, 90 for the directory and 9 for
    // \deep.zip. The reply's subject therefore shows the bare name, and the path travels in the
    // control line checked at the end.
    const std::string deep = std::string(90, 'd');
    dir_.write("c/pub/" + deep + "/deep.zip", "deep");
    permissions("fido=* read=c:\\pub drive=c: limit=1k\n");
    const Delivery delivery = direct("get c:\\pub\\a b.zip\rget c:\\pub\\" + deep + "\\deep.zip\r");
    ASSERT_EQ(subjects(), (std::vector<std::string>{"File not found!", "deep.zip"}));
    EXPECT_EQ(messages()[0].text.rfind("Your wexpost-request for c:\\pub\\a b.zip was not", 0), 0u)
        << messages()[0].text;
    bool why = false;
    for (const std::string &line : delivery.log)
        why = why || line.find("cannot attach c:\\pub\\a b.zip: its name holds a blank") !=
                         std::string::npos;
    EXPECT_TRUE(why) << "the log says why";
    EXPECT_NE(messages()[1].control.find("\x01WEXPOST-ATTACH: c:\\pub\\" + deep + "\\deep.zip"),
              std::string::npos)
        << messages()[1].control;
}

TEST_F(RequestMailTest, CanonicalPathIsTheOneSent) {
    permissions("fido=* read=c:\\pub limit=1k\n");
    // No directory x exists under pub, so "x/.." has to be removed from the text of the path
    // before the disk is asked. The second path finds b.zip whatever its case, yet the subject
    // keeps the capitals of the request.
    direct("get c:/pub/x/../a.zip\rget C:\\PUB\\.\\B.ZIP");
    EXPECT_EQ(subjects(), (std::vector<std::string>{"c:\\pub\\a.zip", "C:\\PUB\\B.ZIP"}));
}

TEST_F(RequestMailTest, WithoutPermissionFileNoPathMayBeRead) {
    // Without a permission file the requester is still admitted, as the answered status shows, but
    // with an empty read list, no level and a limit of 0 bytes.
    direct("get c:\\pub\\a.zip\rstatus");
    ASSERT_EQ(subjects(), (std::vector<std::string>{"Access violation!", "your status request"}));
    EXPECT_EQ(messages()[1].text,
              "You can read from |\rYou can not read from |\rYour Maxfiles-Level is None\rYour "
              "Limit is 0 Bytes\r\r" +
                  kTearLine);
}

TEST_F(RequestMailTest, BareNameFoundThroughTheFileBase) {
    // The rule has no read list and even names c:\pub under noread, yet a.zip is sent: a name
    // found through the file base is judged by the level of its area, not by the path lists.
    permissions("fido=* maxlevel=2 limit=1k noread=c:\\pub\n");
    // The number beside a name is the place of its area in area.dat, counted from 0. A.ZIP thus
    // lies in c:\pub at level 2, which maxlevel=2 admits, and B.ZIP in c:\secret at level 3, which
    // it does not.
    host_.configure("maxfiles",
                    dir_.write("files.idx", fileIndexBytes({{"A.ZIP", 1}, {"B.ZIP", 0}})));
    host_.configure("areadat",
                    dir_.write("area.dat", areaDataBytes({{"c:\\secret\\", 3}, {"c:\\pub\\", 2}})));
    direct("get a.zip\rget b.zip\rget x.zip");
    ASSERT_EQ(subjects(),
              (std::vector<std::string>{"c:\\pub\\a.zip", "Access violation!", "File not found!"}));
    // There is no b.zip in secret on the disk, so the refusal rests on the area's level alone. The
    // path joins the area's directory with the name as the requester wrote it.
    EXPECT_NE(messages()[1].text.find("for c:\\secret\\b.zip was"), std::string::npos);
}

TEST_F(RequestMailTest, HelpStatusAndSizeInOneMail) {
    permissions("rfc=*@example.org read=c:\\pub limit=10k maxlevel=2\n");
    host_.configure("help", dir_.write("help.txt", "Send get <file>.\r\nThat is all.\r\n"));
    // The size command gives no reply of its own, which is why five messages answer four commands:
    // help, status and the three parts of two.bin.
    const Delivery delivery = gateway("help\rstatus\rsize 100\rget c:\\pub\\two.bin\r---\r");
    ASSERT_EQ(subjects(), (std::vector<std::string>{
                              "your help request", "your status request", "file two.bin part 1/3",
                              "file two.bin part 2/3", "file two.bin part 3/3"}));
    EXPECT_EQ(messages()[0].text, gatewayText("Send get <file>.\rThat is all.\r\r" + kTearLine));
    EXPECT_EQ(messages()[1].text,
              gatewayText("You can read from c:\\pub\rYou can not read from |\rYour "
                          "Maxfiles-Level is Normal\rYour Limit is 10240 Bytes\r\r" +
                          kTearLine));
    // Skips the help and status replies, as the decoder is to see nothing but the parts, in order.
    EXPECT_EQ(decodeParts({messages().begin() + 2, messages().end()}, dir_), bytes(200));
    EXPECT_EQ(settings().partSize, 100u);
    EXPECT_EQ(delivery.console, "\n");
}

TEST_F(RequestMailTest, SizeCarriesOverToTheNextMail) {
    permissions("rfc=* read=c:\\pub limit=1m\n");
    // A mail with nothing but a size command draws no reply at all. The new size shows in the next
    // mail, where the 3000 bytes come in four parts.
    gateway("size 1k\r---");
    EXPECT_TRUE(messages().empty());
    gateway("get c:\\pub\\big.bin");
    ASSERT_EQ(subjects(),
              (std::vector<std::string>{"file big.bin part 1/4", "file big.bin part 2/4",
                                        "file big.bin part 3/4", "file big.bin part 4/4"}));
    EXPECT_EQ(decodeParts(messages(), dir_), bytes(3000));
}

// ---- The cap on the replies of one mail -----------------------------------------

std::string repeated(const std::string &line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

TEST_F(RequestMailTest, DefaultCapEndsAFloodOfStatusLines) {
    permissions("fido=* read=c:\\pub\nrfc=* read=c:\\pub\n");
    for (const bool viaGateway : {false, true}) {
        // Drops the replies of the direct pass, which would otherwise be counted again in the
        // gateway pass.
        host_.area().messages.clear();
        const std::string body = repeated("status\r", 10000);
        const Delivery delivery = viaGateway ? gateway(body) : direct(body);
        ASSERT_EQ(messages().size(), kDefaultMaxReplies);
        EXPECT_EQ(subjects().front(), "your status request");
        // The closing reply takes the last place within the cap, not one beyond it, so the last
        // status answered is the one before it.
        EXPECT_EQ(subjects()[kDefaultMaxReplies - 2], "your status request");
        EXPECT_EQ(subjects().back(), "Too many replies!");
        EXPECT_NE(messages().back().text.find("Your wexpost-request has been stopped!"),
                  std::string::npos);
        EXPECT_EQ(delivery.console, "\n");
    }
}

TEST_F(RequestMailTest, DefaultCapRefusesAFileOfTooManyPartsBeforeSendingAny) {
    // The limit of 100m is far above the file's 1,048,576 bytes, so the cap on replies is what
    // stops the get. At size 1 a part holds a single line of 45 bytes, and 1,048,576 / 45 rounds
    // up to 23,302.
    permissions("rfc=* read=c:\\pub limit=100m\n");
    dir_.write("c/pub/mega.bin", bytes(1 << 20));
    const Delivery delivery =
        gateway("size 1\rget c:\\pub\\mega.bin\rstatus\rget c:\\pub\\mega.bin\r");
    // 23,302 parts would be needed: none is sent, and nothing after the get runs.
    ASSERT_EQ(subjects(), std::vector<std::string>{"Too many replies!"});
    EXPECT_NE(messages()[0].text.find("for c:\\pub\\mega.bin has been stopped!\r\rYou are not "
                                      "allowed to receive more than 200 messages per mail"),
              std::string::npos);
    for (const std::string &line : delivery.log)
        EXPECT_EQ(line.find("request for"), std::string::npos) << "no delivery began: " << line;
    EXPECT_EQ(delivery.console, "\n");
}

// One place of the cap is kept for the closing reply, so commands may use cap - 1 messages. With
// cap 4, a status and three parts would need all four, and the file is stopped before its first
// part. The byte limit is tested before the cap: big.bin over the limit costs one refusal, however
// many parts it would make.
TEST_F(RequestMailTest, CapCountsEveryMessageAndTheClosingReply) {
    // two.bin is 200 bytes: 3 parts of 100.
    const struct {
        const char *name;
        std::uint32_t cap;
        bool viaGateway;
        std::string body;
        std::vector<std::string> subjects;
    } cases[] = {
        {"parts fill the cap but its last",
         5,
         true,
         "size 100\rget c:\\pub\\two.bin\rstatus\rhelp\rstatus\r",
         {"file two.bin part 1/3", "file two.bin part 2/3", "file two.bin part 3/3",
          "your status request", "Too many replies!"}},
        {"parts that would take the closing reply's place",
         4,
         true,
         "size 100\rstatus\rget c:\\pub\\two.bin\rstatus\r",
         {"your status request", "Too many replies!"}},
        {"a refusal by the byte limit is one message, not the parts",
         3,
         true,
         "size 1\rget c:\\pub\\big.bin\rget c:\\pub\\b.zip\rstatus\r",
         {"Limit violation!", "Limit violation!", "Too many replies!"}},
        {"refusals count",
         3,
         false,
         "get c:\\pub\\none\rget c:\\secret\\x.zip\rget c:\\pub\\a.zip\r",
         {"File not found!", "Access violation!", "Too many replies!"}},
        {"attaches count",
         3,
         false,
         "get c:\\pub\\a.zip\rget c:\\pub\\b.zip\rget c:\\pub\\empty.zip\rstatus\r",
         {"c:\\pub\\a.zip", "c:\\pub\\b.zip", "Too many replies!"}},
        {"a mail within the cap gets no closing reply",
         3,
         false,
         "status\rget c:\\pub\\a.zip\r",
         {"your status request", "c:\\pub\\a.zip"}},
        {"the least cap",
         2,
         false,
         "status\rstatus\r",
         {"your status request", "Too many replies!"}},
    };
    for (const auto &c : cases) {
        host_.area().messages.clear();
        permissions("fido=* read=c:\\pub limit=1000\nrfc=* read=c:\\pub limit=1000\n");
        host_.configure("maxreplies", std::to_string(c.cap));
        // Each gateway case begins with its own size line, so it does not depend on a part size
        // left behind by an earlier case.
        c.viaGateway ? gateway(c.body) : direct(c.body);
        EXPECT_EQ(subjects(), c.subjects) << c.name;
        EXPECT_LE(messages().size(), c.cap) << c.name;
    }
}

TEST_F(RequestMailTest, CapHoldsForEachMailAnew) {
    permissions("fido=* read=c:\\pub\n");
    host_.configure("maxreplies", "3");
    // Two statuses are answered and the third gives way to the closing reply. The mail after it
    // starts from zero and gets its answer.
    direct("status\rstatus\rstatus\r");
    direct("status\r");
    EXPECT_EQ(subjects(), (std::vector<std::string>{"your status request", "your status request",
                                                    "Too many replies!", "your status request"}));
}

// ---- Sums, and parts of a file sent again ------------------------------------------

std::string randomBytes(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    std::uint32_t state = seed;
    for (char &c : text) {
        // A linear congruential step, with the product wrapping at 32 bits. The byte comes from
        // the upper half of the state because the low bits of such a generator repeat after short
        // periods. The same seed gives the same content, without the 256-byte cycle of bytes().
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return text;
}

// Every refusal of a get, for the same name, is the sum's refusal too: the
// same reply, and the same outcome in the log.
TEST_F(RequestMailTest, SumIsRefusedExactlyAsGetIs) {
    dir_.write("c/pub/private/p.zip", "private");
    dir_.write("c/secret/high.zip", "high");
    // The target is relative to the link's own directory, so it leads from c/pub to
    // c/secret/x.zip. The name lies inside the readable tree while the file does not.
    std::filesystem::create_symlink("../secret/x.zip", dir_.file("c/pub/link.zip"));
    permissions("fido=* read=c:\\pub noread=c:\\pub\\private maxlevel=2 limit=1k\n");
    // HIGH.ZIP belongs to area 0, c:\secret at level 3, and so is above maxlevel=2. It covers the
    // refusal that comes from the file base instead of the path lists.
    host_.configure("maxfiles",
                    dir_.write("files.idx", fileIndexBytes({{"HIGH.ZIP", 0}, {"A.ZIP", 1}})));
    host_.configure("areadat",
                    dir_.write("area.dat", areaDataBytes({{"c:\\secret\\", 3}, {"c:\\pub\\", 2}})));
    const struct {
        const char *name, *subject, *outcome;
    } cases[] = {
        {"c:\\pub\\none.zip", "File not found!", "not found"},
        {"nothere.zip", "File not found!", "not found"},
        {"c:\\secret\\x.zip", "Access violation!", "access violation (outside the read list)"},
        {"c:\\pub\\private\\p.zip", "Access violation!",
         "access violation (inside the noread list)"},
        {"c:\\pub\\link.zip", "Access violation!",
         "access violation (a link leads out of the readable tree)"},
        {"high.zip", "Access violation!", "access violation"},
    };
    for (const auto &c : cases) {
        host_.area().messages.clear();
        const Delivery get = direct("get " + std::string(c.name));
        const Delivery sum = direct("sum " + std::string(c.name));
        // These asserts must come before the indexing below. A failed one leaves the whole test,
        // so the remaining cases are not run either.
        ASSERT_EQ(messages().size(), 2u) << c.name;
        EXPECT_EQ(messages()[0].subject(), c.subject) << c.name;
        EXPECT_EQ(messages()[1].subject(), messages()[0].subject()) << c.name;
        EXPECT_EQ(messages()[1].text, messages()[0].text) << c.name;
        ASSERT_EQ(commandLines(get).size(), 1u) << c.name;
        ASSERT_EQ(commandLines(sum).size(), 1u) << c.name;
        const std::string getLine = commandLines(get)[0];
        EXPECT_TRUE(getLine.starts_with(" get for ")) << getLine;
        EXPECT_TRUE(getLine.ends_with(" -> " + std::string(c.outcome))) << getLine;
        // Both command words take four characters with their leading blank, so substr(4) leaves "
        // for ..." and the two lines must agree from there on, path and outcome included.
        EXPECT_EQ(commandLines(sum)[0], " sum" + getLine.substr(4)) << c.name;
    }
}

TEST_F(RequestMailTest, SumAnswersWithOneReplyAndSendsNoFile) {
    permissions("rfc=* read=c:\\pub limit=1k\n");
    // The second path is written with slashes, but the reply and the log show it with backslashes.
    const Delivery delivery = gateway("sum c:\\pub\\two.bin\rsum c:/pub/empty.zip\r");
    ASSERT_EQ(subjects(), (std::vector<std::string>{"sums of two.bin", "sums of empty.zip"}));
    // An empty file has well-known sums, so the whole reply can be written out here. Its last line
    // has the digest, two blanks and the bare name, the form sha256sum reads with -c.
    EXPECT_EQ(
        messages()[1].text,
        gatewayText("Sums of c:\\pub\\empty.zip\r\rSize:    0 Bytes\rCRC-32:  00000000\r"
                    "SHA-256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
                    "\r\rSave the next line as SHA256SUMS beside the file rebuilt from its\r"
                    "parts and check the file there with: sha256sum -c SHA256SUMS\r\r"
                    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  "
                    "empty.zip\r\r" +
                    kTearLine));
    const std::string who = "joe@example.org via 2:240/77.0 - UUCP";
    EXPECT_EQ(commandLines(delivery),
              (std::vector<std::string>{" sum for " + who + ": c:\\pub\\two.bin -> sent",
                                        " sum for " + who + ": c:\\pub\\empty.zip -> sent"}));
    // Sums count as commands but not as files or bytes sent, although their own log lines end in
    // "sent".
    EXPECT_EQ(delivery.log.back(),
              " request from " + who + " -> done, 2 commands, 0 files sent, 0 bytes");
}

// A sum sends no file, so it takes nothing of the byte limit from the files
// sent; but it reads the whole file, so the files summed in one mail have the
// byte limit of their own.
TEST_F(RequestMailTest, SumsHaveTheByteLimitBesideTheFilesSent) {
    permissions("fido=* read=c:\\pub limit=150\n");
    // With one shared count the first get would already stand at 200 and be refused. Counted
    // apart, sum and get each pass with 100 bytes for a.zip, and each reaches 200 with b.zip.
    const Delivery delivery =
        direct("sum c:\\pub\\a.zip\rget c:\\pub\\a.zip\rsum c:\\pub\\b.zip\rget c:\\pub\\b.zip\r");
    EXPECT_EQ(subjects(), (std::vector<std::string>{"sums of a.zip", "c:\\pub\\a.zip",
                                                    "Limit violation!", "Limit violation!"}));
    const std::string who = "Joe User, 2:240/500.1";
    EXPECT_EQ(
        commandLines(delivery),
        (std::vector<std::string>{
            " sum for " + who + ": c:\\pub\\a.zip -> sent",
            " get for " + who + ": c:\\pub\\a.zip -> attached, 100 bytes",
            " sum for " + who +
                ": c:\\pub\\b.zip -> limit violation, 100 bytes (limit 150 bytes per mail)",
            " get for " + who +
                ": c:\\pub\\b.zip -> limit violation, 100 bytes (limit 150 bytes per mail)"}));
}

// two.bin is 200 bytes; at the part size 100 a part holds two lines (90
// bytes): parts of 90, 90 and 20 bytes.
TEST_F(RequestMailTest, APartsListSendsThosePartsAsTheWholeDeliveryCutThem) {
    permissions("rfc=* read=c:\\pub limit=1k\n");
    gateway("size 100\rget c:\\pub\\two.bin\r");
    // This must be a copy, because the area is cleared next and messages() refers to the area
    // itself.
    const std::vector<StoredMessage> whole = messages();
    ASSERT_EQ(whole.size(), 3u);
    host_.area().messages.clear();

    // Blanks around the list and after its commas are ignored, and the parts go out in ascending
    // order whatever the order asked: 3,1 is sent as 1 and 3, and "1, 2-2" is logged as 1-2. The
    // part size of 100 still holds from the mail before.
    const Delivery delivery =
        gateway("get c:\\pub\\two.bin 2\rget c:\\pub\\two.bin   3,1 \rget c:/pub/two.bin 1, 2-2\r");
    ASSERT_EQ(subjects(),
              (std::vector<std::string>{"file two.bin part 2/3", "file two.bin part 1/3",
                                        "file two.bin part 3/3", "file two.bin part 1/3",
                                        "file two.bin part 2/3"}));
    // The text has to be identical, for a part sent again is put among parts kept from the first
    // delivery.
    EXPECT_EQ(messages()[0].text, whole[1].text);
    EXPECT_EQ(messages()[1].text, whole[0].text);
    EXPECT_EQ(messages()[2].text, whole[2].text);
    const std::string who = "joe@example.org via 2:240/77.0 - UUCP";
    EXPECT_EQ(
        commandLines(delivery),
        (std::vector<std::string>{
            " get for " + who + ": c:\\pub\\two.bin -> sent as 1 part (2 of 3), 90 bytes",
            " get for " + who + ": c:\\pub\\two.bin -> sent as 2 parts (1,3 of 3), 110 bytes",
            " get for " + who + ": c:\\pub\\two.bin -> sent as 2 parts (1-2 of 3), 180 bytes"}));
    // Each get counts as one file even if it sends some of the parts, and the bytes are those of
    // the parts: 90 + 110 + 180 = 380.
    EXPECT_EQ(delivery.log.back(),
              " request from " + who + " -> done, 3 commands, 3 files sent, 380 bytes");
}

// The parts list is read only when the whole argument names no file: a name
// with blanks means what it meant, and a name that is not there is not found
// under its whole text.
TEST_F(RequestMailTest, AGetArgumentThatNamesAFileKeepsItsMeaning) {
    // This name also reads as two.bin with the list 2. As the file exists under the whole text, it
    // wins, and its 21 bytes go out as one part.
    dir_.write("c/pub/two.bin 2", "the file with a blank");
    permissions("rfc=* read=c:\\pub limit=1k\n");
    // The last argument, "two.bin 1 2", is neither a file nor a name with a list, since only a
    // comma may part the numbers. It is refused under its full text, as are the other two names
    // that lead to no readable file.
    const Delivery delivery = gateway(
        "size 100\rget c:\\pub\\two.bin 2\rget c:\\pub\\none.zip 3\rget c:\\secret\\x.zip "
        "1\rget c:\\pub\\two.bin 1 2\r");
    ASSERT_EQ(subjects(), (std::vector<std::string>{"file two.bin 2 part 1/1", "File not found!",
                                                    "Access violation!", "File not found!"}));
    EXPECT_EQ(decodeParts({messages()[0]}, dir_), "the file with a blank");
    EXPECT_NE(messages()[1].text.find("for c:\\pub\\none.zip 3 was not"), std::string::npos);
    EXPECT_NE(messages()[2].text.find("for c:\\secret\\x.zip 1 was not"), std::string::npos);
    EXPECT_NE(messages()[3].text.find("for c:\\pub\\two.bin 1 2 was not"), std::string::npos);
    const std::vector<std::string> lines = commandLines(delivery);  // size, then the gets
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[1].ends_with(": c:\\pub\\two.bin 2 -> sent as 1 part, 21 bytes")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(": c:\\pub\\none.zip 3 -> not found")) << lines[2];
}

TEST_F(RequestMailTest, ABadPartsListGetsItsReply) {
    permissions("rfc=* read=c:\\pub limit=1k\n");
    gateway("size 100\r");  // two.bin in 3 parts
    const struct {
        const char *list, *shown;
    } cases[] = {
        {"0", "0"}, {"4", "4"},       {"3-2", "3-2"},  {"1-999999", "1-999999"},
        {"x", "x"}, {"2,,3", "2,,3"}, {"1, x", "1,x"}, {"-1", "-1"},
    };
    // With three parts the valid numbers are 1 to 3. The table tries numbers outside them, a range
    // running backwards, an empty item, text, and a range without a start. The reply repeats the
    // list as typed, while the log drops its blanks, so "1, x" appears there as "1,x".
    for (const auto &c : cases) {
        host_.area().messages.clear();
        const Delivery delivery = gateway("get c:\\pub\\two.bin " + std::string(c.list) + "\r");
        ASSERT_EQ(subjects(), std::vector<std::string>{"Bad parts list!"}) << c.list;
        EXPECT_EQ(messages()[0].text.rfind(gatewayText("Your wexpost-request for c:\\pub\\two.bin, "
                                                       "part list " +
                                                       std::string(c.list) +
                                                       ", was not successful,\rbecause the file "
                                                       "is cut into 3 parts at the part size of "
                                                       "100 Bytes,\r"),
                                           0),
                  0u)
            << messages()[0].text;
        ASSERT_EQ(commandLines(delivery).size(), 1u);
        EXPECT_TRUE(commandLines(delivery)[0].ends_with(": c:\\pub\\two.bin -> bad parts list " +
                                                        std::string(c.shown) +
                                                        " (the file has 3 parts at part size 100)"))
            << commandLines(delivery)[0];
        EXPECT_EQ(delivery.log.back().find("0 files sent, 0 bytes") != std::string::npos, true);
    }
}

// A direct requester gets a file as one attach: its one part is the file.
TEST_F(RequestMailTest, ADirectRequestersFileIsOnePart) {
    permissions("fido=* read=c:\\pub limit=1k\n");
    // List 1 means the whole file here and is attached as if no list had been given. Any part size
    // plays no role, so list 2 is refused and the reply advises asking without a list.
    const Delivery delivery = direct("get c:\\pub\\a.zip 1\rget c:\\pub\\a.zip 2\r");
    ASSERT_EQ(subjects(), (std::vector<std::string>{"c:\\pub\\a.zip", "Bad parts list!"}));
    EXPECT_EQ(
        messages()[1].text,
        "Your wexpost-request for c:\\pub\\a.zip, part list 2, was not successful,\rbecause the "
        "file is sent whole, as a file attach:\rask for it without a list of parts.\r\r" +
            kTearLine);
    const std::vector<std::string> lines = commandLines(delivery);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(": c:\\pub\\a.zip -> attached, 100 bytes")) << lines[0];
    EXPECT_TRUE(
        lines[1].ends_with(": c:\\pub\\a.zip -> bad parts list 2 (the file is attached whole)"))
        << lines[1];
}

// At the part size 100, two.bin's parts carry 90, 90 and 20 bytes.
TEST_F(RequestMailTest, OnlyThePartsSentCountAgainstTheCapAndTheLimit) {
    // One of the three places is kept for the closing reply, which leaves two for parts.
    host_.configure("maxreplies", "3");
    const struct {
        int limit;
        const char *body;
        std::vector<std::string> subjects;
    } cases[] = {
        {110,
         "size 100\rget c:\\pub\\two.bin 1,3\r",
         {"file two.bin part 1/3", "file two.bin part 3/3"}},
        {110, "size 100\rget c:\\pub\\two.bin 2\r", {"file two.bin part 2/3"}},
        {110, "size 100\rget c:\\pub\\two.bin 1-2\r", {"Limit violation!"}},
        {110, "size 100\rget c:\\pub\\two.bin\r", {"Limit violation!"}},
        {1000,
         "size 100\rget c:\\pub\\two.bin 2-3\r",
         {"file two.bin part 2/3", "file two.bin part 3/3"}},
        {1000, "size 100\rget c:\\pub\\two.bin 1-3\r", {"Too many replies!"}},
        {1000, "size 100\rget c:\\pub\\two.bin\r", {"Too many replies!"}},
    };
    // Parts 1 and 3 make 90 + 20 = 110 bytes, exactly the limit, and still pass; parts 1 and 2
    // make 180 and do not. At limit 1000 the bytes always fit, and three parts fail on the cap.
    // The whole file at limit 110 breaks both rules, and the byte limit is the one reported.
    for (const auto &c : cases) {
        host_.area().messages.clear();
        permissions("rfc=* read=c:\\pub limit=" + std::to_string(c.limit) + "\n");
        gateway(c.body);
        EXPECT_EQ(subjects(), c.subjects) << c.body << " within " << c.limit;
    }
}

// The requester who lost part 17 of 42 asks for it alone, rebuilds the file
// from the old parts and the new one, and checks it with the sum's line.
TEST_F(RequestMailTest, ALostPartSentAgainRebuildsTheFile) {
    const std::string content = randomBytes(32000, 17);
    dir_.write("c/pub/data.bin", content);
    permissions("rfc=* read=c:\\pub limit=1m\n");
    // At 45 bytes a line the file has 712 lines. Its 42 parts hold 17 lines, or 765 bytes, with
    // 635 bytes left for the last one. The sum's reply is message 43.
    gateway("size 1k\rget c:\\pub\\data.bin\rsum c:\\pub\\data.bin\r");
    ASSERT_EQ(messages().size(), 43u);
    // Copied out of the area, since the parts must outlive the clearing below, as a requester's
    // saved mails would.
    std::vector<StoredMessage> parts(messages().begin(), messages().begin() + 42);
    const std::string sumText = messages()[42].text;
    parts.erase(parts.begin() + 16);  // part 17 never arrives
    host_.area().messages.clear();

    gateway("size 1k\rget c:\\pub\\data.bin 17\r");
    ASSERT_EQ(subjects(), std::vector<std::string>{"file data.bin part 17/42"});
    // Index 16 is the gap that part 17 left, so the decoder gets the parts in their numbered
    // order.
    parts.insert(parts.begin() + 16, messages()[0]);
    const std::string rebuilt = decodeParts(parts, dir_);
    EXPECT_EQ(rebuilt, content);

    TempDir saved;
    saved.write("data.bin", rebuilt);
    // The check line is the last paragraph before the tear line. The first search finds the tear
    // line's break, and the second starts one character before it, so that it stops at the break
    // above the check line and not at the same one again.
    const std::size_t end = sumText.rfind("\r\r--- ");
    const std::size_t start = sumText.rfind("\r\r", end - 1) + 2;
    // The reply ends its lines with CR, which is not part of the cut text; the file for sha256sum
    // gets a line feed instead.
    saved.write("SHA256SUMS", sumText.substr(start, end - start) + "\n");
    // The check line holds the bare name data.bin, so the command has to run inside the directory
    // where the rebuilt file was saved. An exit status of 0 means that the digest matched.
    EXPECT_EQ(runShell("cd '" + saved.path().string() + "' && sha256sum --quiet -c SHA256SUMS"), 0)
        << sumText;
}

}  // namespace
}  // namespace wexpost::testing
