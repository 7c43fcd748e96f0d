// The gateway's REPLYADDR and REPLYTO lines in the forms gateways write.
#include "plugin/gateway_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace wexpost::testing {
namespace {

// Every form of the table in docs/host-program.md ("Mail through the
// gateway"): each gives the same three fields.
TEST(ParseReplyLines, ReadsEveryFormGatewaysWrite) {
    const struct {
        const char *writer;
        // Where the keyword behind \x01 begins with a hexadecimal digit, as CHRS does, the literal
        // is split, since the escape would otherwise swallow the C.
        std::string control;
        // The default values let a row name only what differs: the row with 2:240/99.5 gives point
        // 5, and the others leave it 0.
        std::string name = "UUCP";
        std::uint16_t point = 0;
    } cases[] = {
        {"old convention, no colon, 3D", "\x01REPLYADDR joe@example.com\x01REPLYTO 2:240/99 UUCP"},
        {"old convention, 4D", "\x01REPLYADDR joe@example.com\x01REPLYTO 2:240/99.0 UUCP"},
        {"ifgate: colon, 5D", "\x01REPLYADDR: joe@example.com\x01REPLYTO: 2:240/99@fidonet UUCP"},
        {"colon, 4D and domain",
         "\x01REPLYADDR: joe@example.com\x01REPLYTO: 2:240/99.0@fidonet UUCP"},
        {"colon without blank", "\x01REPLYADDR:joe@example.com\x01REPLYTO:2:240/99 UUCP"},
        {"5D with a point and a dotted domain",
         "\x01REPLYADDR joe@example.com"
         "\x01REPLYTO 2:240/99.5@fido-net.org UUCP",
         "UUCP", 5},
        {"keywords in any case", "\x01ReplyAddr: joe@example.com\x01replyto: 2:240/99 UUCP"},
        {"several blanks and tabs, trailing blanks",
         "\x01REPLYADDR:  \tjoe@example.com  \x01REPLYTO: \t2:240/99@fidonet \t UUCP  "},
        {"a name of several words",
         "\x01REPLYADDR: joe@example.com\x01REPLYTO: 2:240/99@fidonet UUCP Gate  Way",
         "UUCP Gate  Way"},
        {"other control lines around them",
         "\x01MSGID: fidonet 1a2b3c4d\x01REPLYADDR: joe@example.com"
         "\x01REPLYTO: 2:240/99@fidonet UUCP\x01"
         "CHRS: LATIN-1 2\x01Via 2:240/99 @20261217"},
    };
    for (const auto &c : cases) {
        // A new request for each row, so that a field filled by one form cannot satisfy the checks
        // of the next.
        RequestState request;
        ASSERT_EQ(parseReplyLines(c.control.c_str(), request), ReplyLines::Complete) << c.writer;
        EXPECT_EQ(request.replyAddress, "joe@example.com") << c.writer;
        EXPECT_EQ(request.replyToName, c.name) << c.writer;
        const NetAddress &gateway = request.replyToAddress;
        // A missing point counts as 0 and the domain leaves the four numbers alone:
        // 2:240/99@fidonet must give 2, 240, 99 and 0.
        EXPECT_EQ(std::tuple(gateway.zone, gateway.net, gateway.node, gateway.point),
                  std::tuple(2, 240, 99, c.point))
            << c.writer;
    }
}

// What is not a gateway's line, or not one well formed, is never taken for one.
TEST(ParseReplyLines, RefusesWhatIsNotAGatewayLine) {
    const struct {
        const char *what;
        std::string control;
        // The result tells a missing line from a malformed one. A keyword with nothing behind it,
        // or a REPLYTO without a name, counts as missing; a value that is there but breaks the
        // form is bad.
        ReplyLines result;
    } cases[] = {
        {"longer keyword", "\x01REPLYADDRESS: joe@example.com\x01REPLYTO 2:240/99 UUCP",
         ReplyLines::NoAddress},
        {"longer keyword for REPLYTO", "\x01REPLYADDR joe@example.com\x01REPLYTOO 2:240/99 UUCP",
         ReplyLines::NoReplyTo},
        {"colon and nothing", "\x01REPLYADDR:\x01REPLYTO: 2:240/99 UUCP", ReplyLines::NoAddress},
        {"blanks only", "\x01REPLYADDR:  \t\x01REPLYTO: 2:240/99 UUCP", ReplyLines::NoAddress},
        {"address but no name", "\x01REPLYADDR: a@b\x01REPLYTO: 2:240/99@fidonet  ",
         ReplyLines::NoReplyTo},
        {"empty domain", "\x01REPLYADDR: a@b\x01REPLYTO: 2:240/99@ UUCP", ReplyLines::BadReplyTo},
        {"domain with a slash", "\x01REPLYADDR: a@b\x01REPLYTO: 2:240/99@fido/net UUCP",
         ReplyLines::BadReplyTo},
        {"two domains", "\x01REPLYADDR: a@b\x01REPLYTO: 2:240/99@a@b UUCP", ReplyLines::BadReplyTo},
        {"domain without an address", "\x01REPLYADDR: a@b\x01REPLYTO: @fidonet UUCP",
         ReplyLines::BadReplyTo},
        {"2D address", "\x01REPLYADDR: a@b\x01REPLYTO: 240/99@fidonet UUCP",
         ReplyLines::BadReplyTo},
        {"REPLYADDR in angle brackets",
         "\x01REPLYADDR: <joe@example.com>\x01REPLYTO: 2:240/99 UUCP", ReplyLines::BadAddress},
        {"REPLYADDR with a comment",
         "\x01REPLYADDR: joe@example.com (Joe)\x01REPLYTO: 2:240/99 UUCP", ReplyLines::BadAddress},
    };
    for (const auto &c : cases) {
        RequestState request;
        EXPECT_EQ(parseReplyLines(c.control.c_str(), request), c.result) << c.what;
        // The address must be empty even where REPLYADDR itself was good, as in the row with the
        // empty domain: a half that parsed is not handed on alone.
        EXPECT_EQ(request.replyAddress, "") << c.what;
    }
}

TEST(ParseReplyLines, ReadsKeywordsInAnyCaseAndTheFirstLineOfEachKindCounts) {
    RequestState request;
    EXPECT_EQ(parseReplyLines("\x01MSGID: 1:2/3 4\x01replyaddr first@example.org"
                              "\x01ReplyTo 2:240/500.7 UUCP Gate Way\x01REPLYADDR joe@example.org"
                              "\x01REPLYTO 1:2/3.4 Other",
                              request),
              ReplyLines::Complete);
    EXPECT_EQ(request.replyAddress, "first@example.org");
    EXPECT_EQ(request.replyToName, "UUCP Gate Way");
    // The four numbers all differ, so two fields stored the wrong way round would show.
    EXPECT_EQ(request.replyToAddress.zone, 2);
    EXPECT_EQ(request.replyToAddress.net, 240);
    EXPECT_EQ(request.replyToAddress.node, 500);
    EXPECT_EQ(request.replyToAddress.point, 7);
}

TEST(ParseReplyLines, FieldsAreFilledOnlyFromCompleteWellFormedLines) {
    RequestState request;
    // Values already in the request show that the parser clears the fields itself. Without that, a
    // refused mail would keep the reply address of whatever filled the request before.
    request.replyAddress = "stale";
    request.replyToName = "stale";
    request.replyToAddress = {1, 1, 1, 1};
    // 2:240 has no node, so REPLYTO is bad although REPLYADDR is fine, and the fields of both
    // lines are emptied together.
    EXPECT_EQ(parseReplyLines("\x01REPLYADDR a@b\x01REPLYTO 2:240 Gate", request),
              ReplyLines::BadReplyTo);
    EXPECT_EQ(request.replyAddress, "");
    EXPECT_EQ(request.replyToName, "");
    EXPECT_EQ(request.replyToAddress.zone, 0);
    // A null control pointer is a legal input. It reads like control data without any lines, and
    // of the two missing lines REPLYADDR is the one reported.
    EXPECT_EQ(parseReplyLines(nullptr, request), ReplyLines::NoAddress);
}

TEST(IsPlainMailAddress, OneMailboxInPlainText) {
    // The address ends up on the TO: line that opens a gateway reply, so lists, comments and line
    // ends are refused: a line feed inside it could begin a second TO: line. The length limit
    // holds for the whole address: 243 letters and the 12 characters of @example.org make 255 and
    // pass, 244 make 256 and fail.
    const struct {
        // In the row with the two-byte letter the e is written as \x65, because a plain e would be
        // read as one more digit of the escape before it.
        std::string text;
        bool plain;
    } cases[] = {
        {"joe@example.org", true},
        {"Joe.User+fido@mail.example.org", true},
        {"x@y", true},
        {std::string(243, 'a') + "@example.org", true},  // 255 characters
        {std::string(244, 'a') + "@example.org", false},
        {"", false},
        {"joe", false},
        {"@example.org", false},
        {"joe@", false},
        {"joe@a@b", false},
        {"evil@evil.org, joe@example.org", false},
        {"evil@evil.org,joe@example.org", false},
        {"evil@evil.org (joe@example.org", false},
        {"<joe@example.org>", false},
        {"Joe <joe@example.org>", false},
        {"\"joe\"@example.org", false},
        {"'joe'@example.org", false},
        {"joe@example.org\nTO: evil@evil.org", false},
        {"joe@example.org\r", false},
        {"joe@example.org\t", false},
        {"joe@example.org ", false},
        {"joe\\@example.org", false},
        {"joe@[10.0.0.1]", false},
        {"@relay:joe@example.org", false},
        {"group:joe@example.org;", false},
        {"joe%evil.org@example.org", false},
        {"evil.org!joe@example.org", false},
        {"j\xC3\xB6\x65@example.org", false},  // "jöe"
        {"joe\x7F@example.org", false},
    };
    // The text is printed on failure, since the rows carry no label of their own.
    for (const auto &c : cases) EXPECT_EQ(isPlainMailAddress(c.text), c.plain) << c.text;
}

}  // namespace
}  // namespace wexpost::testing
