// The permission check, with real permission files.
#include "request/permission_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "base/fido_address.h"
#include "core/settings.h"
#include "support/file_changes.h"
#include "support/permission_refusals.h"
#include "support/reply_request.h"
#include "support/test_host.h"

namespace wexpost {
namespace {

using testing::FileChange;
using testing::ReplyRequest;
using testing::TempDir;
using testing::TestHost;

// Writes real permission files into a temporary directory, names them to a test host and runs
// checkPermissions for direct and gateway requesters. The tests then look at four results: the
// decision, the rights filled in, the drive prefix in the shared settings and the log. One base
// fixture does the writing and checking, and the fixtures derived from it each add a table of
// cases. The tables go from who is admitted, through the rights taken from the matching line, to
// lines that are refused whole. The last tests run several checks in a row, to see what carries
// over and when a changed file takes effect.
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// The host and rights_ live as long as one test, while the requester is built anew for each check.
// A test that checks twice therefore sees in rights_ whether the second check overwrote what the
// first one left.
class PermissionsTest : public ::testing::Test {
protected:
    // Writes the permission file and configures it.
    void usePermissionFile(const std::string &content) {
        // The name is the same each time, so a second call within a test replaces the content that
        // the next check must see.
        host_.configure("Permission", dir_.write("wexpost.per", content));
    }
    bool checkDirect(NetAddress origin) {
        ReplyRequest requester(host_, RequesterKind::Direct);
        // Only the origin is set here, as the fido= patterns are matched against it for a direct
        // requester.
        requester.header().origin = origin;
        return checkPermissions(requester.state(), rights_);
    }
    bool checkGateway(const std::string &replyAddress) {
        ReplyRequest requester(host_, RequesterKind::Gateway);
        // The reply address goes straight into the state, so these tests depend on the matching
        // alone and not on how an address is taken from a mail.
        requester.state().replyAddress = replyAddress;
        return checkPermissions(requester.state(), rights_);
    }

    TestHost host_;
    TempDir dir_;
    Permissions rights_;
};

// ---- Which requesters a line admits ---------------------------------------

struct DirectCase {
    // A single line without its line end; the test adds that when it writes the file.
    std::string line;
    NetAddress origin;
    bool admitted;
};

void PrintTo(const DirectCase &c, std::ostream *out) {
    *out << '"' << c.line << "\" for " << formatAddress(c.origin);
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from PermissionsTest.
class DirectMatchTest : public PermissionsTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectMatchTest, MatchesTheOriginAddress) {
    usePermissionFile(GetParam().line + "\n");
    EXPECT_EQ(checkDirect(GetParam().origin), GetParam().admitted);
}

// A pattern without a point covers the node and its points: "2:240/5" admits 5.0 and 5.1 but not
// node 50, while "2:240/5.0" admits the node only. A star also works inside a number, so "6*"
// takes in node 60. An empty fido= admits any direct requester in these rows, but a line without
// the key admits none, even if it has rfc=*.
INSTANTIATE_TEST_SUITE_P(Patterns, DirectMatchTest,
                         ::testing::Values(DirectCase{"fido=2:240/5.1", {2, 240, 5, 1}, true},
                                           DirectCase{"fido=2:240/5.1", {2, 240, 5, 10}, false},
                                           DirectCase{"fido=2:240/5.1", {2, 240, 5, 0}, false},
                                           DirectCase{"fido=2:240/5", {2, 240, 5, 0}, true},
                                           DirectCase{"fido=2:240/5", {2, 240, 5, 1}, true},
                                           DirectCase{"fido=2:240/5", {2, 240, 50, 0}, false},
                                           DirectCase{"fido=2:240/5", {2, 240, 51, 3}, false},
                                           DirectCase{"fido=2:240/5.0", {2, 240, 5, 0}, true},
                                           DirectCase{"fido=2:240/5.0", {2, 240, 5, 1}, false},
                                           DirectCase{"fido=2:240/5.*", {2, 240, 5, 7}, true},
                                           DirectCase{"fido=2:240/*", {2, 240, 5, 1}, true},
                                           DirectCase{"fido=2:240/*", {2, 241, 5, 1}, false},
                                           DirectCase{"fido=2:240", {2, 240, 77, 3}, true},
                                           DirectCase{"fido=2:240", {2, 2400, 1, 0}, false},
                                           DirectCase{"fido=2:*", {2, 1, 1, 0}, true},
                                           DirectCase{"fido=2:*", {21, 1, 1, 0}, false},
                                           DirectCase{"fido=2:*", {3, 2, 1, 0}, false},
                                           DirectCase{"fido=2", {2, 5, 1, 0}, true},
                                           DirectCase{"fido=2", {20, 5, 1, 0}, false},
                                           DirectCase{"fido=2:*/6", {2, 240, 6, 0}, true},
                                           DirectCase{"fido=2:*/6", {2, 240, 5, 1}, false},
                                           DirectCase{"fido=2:240/6*", {2, 240, 60, 0}, true},
                                           DirectCase{"fido=2:240/6*", {2, 240, 5, 1}, false},
                                           DirectCase{"fido=*", {65535, 65535, 65535, 65535}, true},
                                           DirectCase{"fido= read=c:\\pub", {1, 2, 3, 4}, true},
                                           DirectCase{"read=c:\\pub fido=", {1, 2, 3, 4}, true},
                                           DirectCase{"FIDO=2:*", {2, 1, 1, 0}, true},
                                           DirectCase{"rfc=*", {2, 240, 5, 1}, false},
                                           DirectCase{"rfc=* fido=2:240/5", {2, 240, 5, 1}, true},
                                           DirectCase{"read=c:\\pub", {2, 240, 5, 1}, false}));

// The counterpart of DirectCase for requesters behind a gateway, who are matched by their reply
// address and not by their origin.
struct GatewayCase {
    std::string line;
    std::string replyAddress;
    bool admitted;
};

void PrintTo(const GatewayCase &c, std::ostream *out) {
    *out << '"' << c.line << "\" for " << c.replyAddress;
}

class GatewayMatchTest : public PermissionsTest,
                         public ::testing::WithParamInterface<GatewayCase> {};

TEST_P(GatewayMatchTest, MatchesTheReplyAddress) {
    usePermissionFile(GetParam().line + "\n");
    EXPECT_EQ(checkGateway(GetParam().replyAddress), GetParam().admitted);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, GatewayMatchTest,
    ::testing::Values(GatewayCase{"rfc=joe@example.org", "joe@example.org", true},
                      GatewayCase{"rfc=joe@example.org", "Joe@Example.ORG", true},
                      GatewayCase{"rfc=joe@example.org", "joe@example.org.evil.net", false},
                      GatewayCase{"rfc=joe@example.org", "xjoe@example.org", false},
                      GatewayCase{"rfc=*@example.org", "x@example.org", true},
                      GatewayCase{"rfc=*@example.org", "X@EXAMPLE.ORG", true},
                      GatewayCase{"rfc=*@example.org", "x@example.org.evil.net", false},
                      GatewayCase{"rfc=*@example.org", "x@sub.example.org", false},
                      GatewayCase{"rfc=*example*", "a@example.org", true},
                      GatewayCase{"rfc=joe@*", "joe@anywhere.net", true},
                      GatewayCase{"rfc=joe@*", "bjoe@anywhere.net", false},
                      GatewayCase{"rfc=*", "anyone@anywhere", true},
                      GatewayCase{"RFC=*@EXAMPLE.ORG", "x@example.org", true},
                      GatewayCase{"rfc=", "x@example.org", false},
                      GatewayCase{"fido=*", "x@example.org", false},
                      GatewayCase{"fido=* rfc=x@example.org", "x@example.org", true}));

// Three files that do not cover 2:240/5.1: an empty one, one with another zone and an rfc= line,
// and one with blank lines only. A file that exists but has no matching line means refusal.
TEST_F(PermissionsTest, NoMatchingLineRefusesAndResetsTheRights) {
    for (const std::string content : {"", "fido=3:*\nrfc=*\n", "\n\n"}) {
        usePermissionFile(content);
        // Filled with values that differ from the expected ones, so the checks below prove that a
        // refusal clears the rights instead of leaving those of an earlier requester.
        rights_ = Permissions{"c:\\", "d:\\", 5, 5};
        EXPECT_FALSE(checkDirect({2, 240, 5, 1})) << content;
        // "|" is a list of empty entries, which grants no path when it is the read list and
        // forbids none when it is the noread list.
        EXPECT_EQ(rights_.readList, "|");
        EXPECT_EQ(rights_.noReadList, "|");
        EXPECT_EQ(rights_.byteLimit, 0);
        EXPECT_EQ(rights_.maxLevel, -1);
    }
}

// Having no file differs from having no matching line: here the requester is admitted, but with
// lists and limits that grant nothing. Both ways to get there are tried, no name configured and a
// name that leads to no file.
TEST_F(PermissionsTest, WithoutAPermissionFileEveryoneIsAdmittedWithNoRights) {
    // Set beforehand to show that a check without a file leaves the prefix alone, although it
    // resets the rights.
    settings().drivePrefix = "e:";
    EXPECT_TRUE(checkDirect({2, 240, 5, 1}));  // none configured
    host_.configure("Permission", dir_.file("missing.per"));
    rights_ = Permissions{"c:\\", "d:\\", 5, 5};
    EXPECT_TRUE(checkGateway("x@example.org"));
    EXPECT_EQ(rights_.readList, "|");
    EXPECT_EQ(rights_.noReadList, "|");
    EXPECT_EQ(rights_.byteLimit, 0);
    EXPECT_EQ(rights_.maxLevel, -1);
    EXPECT_EQ(settings().drivePrefix, "e:");
}

// ---- The rights of the matching line -----------------------------------------

struct RightsCase {
    // Also serves as the test's name through the function at the end of the table, so it may hold
    // only letters, digits and underscores and must be unique there.
    const char *name;
    std::string content;  // the permission file; the requester is 2:240/5.1
    std::string readList;
    std::string noReadList;
    std::int32_t byteLimit;
    std::int32_t maxLevel;
};

void PrintTo(const RightsCase &c, std::ostream *out) { *out << c.name; }

class RightsTest : public PermissionsTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RightsTest, TakesTheRightsOfTheFirstMatchingLine) {
    usePermissionFile(GetParam().content);
    // An ASSERT, because after a refusal the rights hold only the defaults and the comparisons
    // below would add nothing but noise.
    ASSERT_TRUE(checkDirect({2, 240, 5, 1}));
    EXPECT_EQ(rights_.readList, GetParam().readList);
    EXPECT_EQ(rights_.noReadList, GetParam().noReadList);
    EXPECT_EQ(rights_.byteLimit, GetParam().byteLimit);
    EXPECT_EQ(rights_.maxLevel, GetParam().maxLevel);
}

// Long enough to push what follows beyond 1023 characters: in LongLineIsReadWhole 10 + 1020 + 1 =
// 1031 characters stand before fido=, and in NoreadBehind1023Characters 21 + 1020 + 1 = 1042
// before noread=.
const std::string kFiller(1020, 'x');

// An absent read= gives "|", an empty one gives "". Numbers are scaled first and then clamped to
// 32 bits: 2047m is 2146435072 and still fits, 2048m would be 2147483648 and becomes the largest
// value, and -4096m becomes the smallest. With both letters m decides, so 1km is 1048576. A list
// may hold 511 characters, and a line may be exactly kPermissionLineBound long: 21 characters plus
// a filler of the bound less 21.
INSTANTIATE_TEST_SUITE_P(
    Lines, RightsTest,
    ::testing::Values(
        RightsCase{"AllKeys",
                   "fido=2:* read=c:\\pub|d:\\files noread=c:\\pub\\private limit=10k "
                   "maxlevel=5\n",
                   "c:\\pub|d:\\files", "c:\\pub\\private", 10240, 5},
        RightsCase{"NoRightKeys", "fido=2:*\n", "|", "|", 0, -1},
        RightsCase{"RightsBeforeTheRequesterKey", "read=c:\\pub maxlevel=2 fido=2:*\n", "c:\\pub",
                   "|", 0, 2},
        RightsCase{"CapitalsAreLowered", "FIDO=2:* READ=C:\\PUB LIMIT=1K\n", "c:\\pub", "|", 1024,
                   -1},
        RightsCase{"ReadIsNeverFoundInsideNoread", "fido=2:* noread=c:\\x\n", "|", "c:\\x", 0, -1},
        RightsCase{"NoreadBeforeRead", "fido=2:* noread=c:\\x read=c:\\y\n", "c:\\y", "c:\\x", 0,
                   -1},
        RightsCase{"EmptyReadValue", "fido=2:* read= limit=5\n", "", "|", 5, -1},
        RightsCase{"FirstOccurrenceOfAKeyCounts", "fido=2:* read=c:\\a read=c:\\b\n", "c:\\a", "|",
                   0, -1},
        RightsCase{"FirstMatchingLineWins",
                   "fido=3:* read=c:\\zone3\nfido=2:240/* read=c:\\first\nfido=* read=c:\\all\n",
                   "c:\\first", "|", 0, -1},
        RightsCase{"LastLineWithoutLineEnd", "fido=2:* read=c:\\pub", "c:\\pub", "|", 0, -1},
        RightsCase{"CarriageReturnsDropped", "fido=2:* read=c:\\pub\r\nfido=* read=c:\\x\r\n",
                   "c:\\pub", "|", 0, -1},
        // A line is read whole, however far behind the old 1023-character
        // buffer its rights stand.
        RightsCase{"LongLineIsReadWhole", "read=c:\\a " + kFiller + " fido=* read=c:\\b\n", "c:\\a",
                   "|", 0, -1},
        RightsCase{"NoreadBehind1023Characters",
                   "fido=* read=c:\\pub x=" + kFiller + " noread=c:\\pub\\private\n", "c:\\pub",
                   "c:\\pub\\private", 0, -1},
        RightsCase{
            "ListsAtTheirCapacity",
            "fido=* read=" + std::string(511, 'r') + " noread=" + std::string(511, 'n') + "\n",
            std::string(511, 'r'), std::string(511, 'n'), 0, -1},
        RightsCase{"LineAtTheBound",  // 21 characters before the filler
                   "fido=* read=c:\\pub x=" + std::string(kPermissionLineBound - 21, 'x') + "\n",
                   "c:\\pub", "|", 0, -1},
        RightsCase{"Limit2m", "fido=* limit=2m\n", "|", "|", 2097152, -1},
        RightsCase{"Limit100", "fido=* limit=100\n", "|", "|", 100, -1},
        RightsCase{"Limit100b", "fido=* limit=100b\n", "|", "|", 100, -1},
        RightsCase{"LimitMWinsOverK", "fido=* limit=1km\n", "|", "|", 1048576, -1},
        RightsCase{"LimitWithoutDigits", "fido=* limit=k\n", "|", "|", 0, -1},
        RightsCase{"LimitClampedAbove", "fido=* limit=2048m\n", "|", "|", kInt32Max, -1},
        RightsCase{"LimitHugeClampedAbove", "fido=* limit=99999999999999999999999m\n", "|", "|",
                   kInt32Max, -1},
        RightsCase{"LimitClampedBelow", "fido=* limit=-4096m\n", "|", "|", kInt32Min, -1},
        RightsCase{"LimitJustBelowTheClamp", "fido=* limit=2047m\n", "|", "|", 2047 * 1048576, -1},
        RightsCase{"NegativeLevel", "fido=* maxlevel=-2\n", "|", "|", 0, -2},
        RightsCase{"LevelClamped", "fido=* maxlevel=99999999999\n", "|", "|", 0, kInt32Max}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// ---- The daily quota keys -------------------------------------------------------

struct DailyCase {
    // The two daily values tell "not given" from "nothing allowed": -1 means that the line sets no
    // such quota, 0 that the day's allowance is empty.
    const char *name;
    std::string content;  // the permission file; the requester is 2:240/5.1
    std::int64_t dailyBytes;
    std::int64_t dailyMails;
    std::int32_t byteLimit;
    std::string readList;
};

void PrintTo(const DailyCase &c, std::ostream *out) { *out << c.name; }

class DailyKeysTest : public PermissionsTest, public ::testing::WithParamInterface<DailyCase> {};

// The new keys are read as limit= is, and an older file keeps its meaning:
// no old key is found inside a new one, no new one inside an old value.
TEST_P(DailyKeysTest, ReadsTheDailyKeysBesideTheOldOnes) {
    usePermissionFile(GetParam().content);
    // Rights are filled in from a line only on admission, so a refusal ends the case here.
    ASSERT_TRUE(checkDirect({2, 240, 5, 1}));
    EXPECT_EQ(rights_.dailyBytes, GetParam().dailyBytes);
    EXPECT_EQ(rights_.dailyMails, GetParam().dailyMails);
    EXPECT_EQ(rights_.byteLimit, GetParam().byteLimit);
    EXPECT_EQ(rights_.readList, GetParam().readList);
}

// The letters scale as for limit=: 50m is 50 * 1048576 = 52428800 and 7k is 7168. A negative
// number becomes 0 and not -1, so a mistyped quota does not turn into no quota at all. A key
// counts only as a word of its own: "xdailymails=5" sets nothing, and "dailybytes=5" inside a read
// value stays part of that list.
INSTANTIATE_TEST_SUITE_P(
    Lines, DailyKeysTest,
    ::testing::Values(
        DailyCase{"Both", "fido=* dailybytes=50m dailymails=20\n", 52428800, 20, 0, "|"},
        DailyCase{"BesideLimit", "fido=* limit=10k dailybytes=1k read=c:\\pub\n", 1024, -1, 10240,
                  "c:\\pub"},
        DailyCase{"OldLineHasNoQuota", "fido=* limit=5k read=c:\\pub maxlevel=3\n", -1, -1, 5120,
                  "c:\\pub"},
        DailyCase{"NotInsideAReadList", "fido=* read=c:\\dailybytes=5|c:\\x.dailymails=2\n", -1, -1,
                  0, "c:\\dailybytes=5|c:\\x.dailymails=2"},
        DailyCase{"OnlyOnItsOwn", "fido=* xdailymails=5 mydailybytes=1k\n", -1, -1, 0, "|"},
        DailyCase{"LimitIsNotReadFromTheNewKeys", "fido=* dailybytes=7k\n", 7168, -1, 0, "|"},
        DailyCase{"PlainBytes", "fido=* dailybytes=100 DAILYMAILS=3\n", 100, 3, 0, "|"},
        DailyCase{"NegativeIsNone", "fido=* dailybytes=-1 dailymails=-3\n", 0, 0, 0, "|"},
        DailyCase{"ZeroAllowsNothing", "fido=* dailymails=0\n", -1, 0, 0, "|"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// ---- Lines that cannot be applied whole ---------------------------------------------

const std::string kOverBound(kPermissionLineBound, 'x');  // with anything before it, too long

// Describes a file in which some line cannot be applied, and whether that matters to this
// requester. It does only if the faulty line is the one that decides for him; an earlier match or
// a line for someone else leaves him admitted.
struct WholeLineCase {
    const char *name;
    std::string content;
    bool direct;    // the requester: 2:240/5.1, or joe@example.org behind the gateway
    bool admitted;  // false: refused, and `line` is named in the log (0: no line matched)
    // Counted from 1. For an admitted requester it is the line that matched, which the verdict
    // must name as well.
    std::size_t line;
    std::string readList;  // when admitted
};

void PrintTo(const WholeLineCase &c, std::ostream *out) { *out << c.name; }

class WholeLineTest : public PermissionsTest, public ::testing::WithParamInterface<WholeLineCase> {
protected:
    // The same two requesters that checkDirect and checkGateway are given below, in the form
    // decidePermissions takes. They must stay in step, or the comparison at the end of the test
    // would be between different requesters.
    Requester requester() const {
        return GetParam().direct ? Requester{RequesterKind::Direct, {2, 240, 5, 1}, ""}
                                 : Requester{RequesterKind::Gateway, {}, "joe@example.org"};
    }
};

TEST_P(WholeLineTest, MatchingLineIsAppliedWholeOrNotAtAll) {
    const WholeLineCase &c = GetParam();
    usePermissionFile(c.content);
    // Taken after the file is configured, so that only lines written by the check itself are
    // counted.
    const std::size_t logBefore = host_.log().size();
    const bool admitted = c.direct ? checkDirect({2, 240, 5, 1}) : checkGateway("joe@example.org");
    EXPECT_EQ(admitted, c.admitted);
    const std::vector<std::string> log(host_.log().begin() + static_cast<std::ptrdiff_t>(logBefore),
                                       host_.log().end());
    if (c.admitted) {
        EXPECT_EQ(rights_.readList, c.readList);
        // An admitted requester causes no log line, even if the file has a faulty line before or
        // behind the one that matched.
        EXPECT_TRUE(log.empty());
    } else {
        // Refused with no rights at all: nothing of the line was taken.
        EXPECT_EQ(rights_.readList, "|");
        EXPECT_EQ(rights_.noReadList, "|");
        // The first row has drive=c: on its refused line. The prefix outlasts the check, so
        // setting it before the line is known to be good would affect later requests.
        EXPECT_EQ(settings().drivePrefix, "");
        if (c.line > 0) {
            ASSERT_EQ(log.size(), 1u);
            // rfind from position 0 tests for a beginning only. The reason that follows differs
            // from case to case and is compared in full in
            // EachRefusalThatCheckReportsIsMadeAndLogged.
            EXPECT_EQ(log[0].rfind("!WexPost - permission file line " + std::to_string(c.line) +
                                       " not applied: ",
                                   0),
                      0u)
                << log[0];
        }
    }

    // The decision on the text alone is the same.
    const PermissionVerdict verdict = decidePermissions(c.content, requester());
    // decidePermissions gets the text directly, without file or host, and must come to the same
    // decision on the same line as the check that reads the file.
    EXPECT_EQ(verdict.kind == PermissionVerdict::Kind::Admitted, c.admitted);
    EXPECT_EQ(verdict.line, c.line);
}

// Refusing the whole line matters most for noread=: a list cut at its capacity would forbid less
// than was written. 512 characters are one more than fit. The NUL row gives its length, 22,
// because a plain literal would end at the NUL. An overlong line is refused if it matches or may
// still match further on, as with fido=* behind the filler, but passed over if its beginning
// already names another zone.
INSTANTIATE_TEST_SUITE_P(
    Lines, WholeLineTest,
    ::testing::Values(
        WholeLineCase{"ReadListOverCapacity",
                      "fido=3:*\nfido=* read=c:\\pub|" + std::string(600, 'p') + " drive=c:\n",
                      true, false, 2, ""},
        WholeLineCase{"ReadListOneOverCapacity",
                      "fido=* read=" + std::string(511, 'b') + "|c:\\x limit=1\n", true, false, 1,
                      ""},
        WholeLineCase{"NoReadListOverCapacity",
                      "fido=* read=c:\\pub noread=" + std::string(512, 'n') + "\n", true, false, 1,
                      ""},
        WholeLineCase{"DriveOverCapacity",
                      "fido=* read=c:\\pub drive=" + std::string(100, 'q') + "\n", true, false, 1,
                      ""},
        WholeLineCase{"NulByte", std::string("fido=* read=c:\\pub\0\\x\n", 22), true, false, 1, ""},
        WholeLineCase{"GatewayRequesterToo",
                      "rfc=*@example.org noread=" + std::string(600, 'n') + "\n", false, false, 1,
                      ""},
        WholeLineCase{"OverTheBoundMatching",
                      "fido=3:*\nfido=* read=c:\\pub " + kOverBound + " noread=c:\\pub\\x\n", true,
                      false, 2, ""},
        WholeLineCase{"OverTheBoundWithTheKeyBehindIt", "read=c:\\pub " + kOverBound + " fido=*\n",
                      true, false, 1, ""},
        WholeLineCase{"OverTheBoundInsideThePattern", "fido=" + std::string(70000, '*') + "\n",
                      true, false, 1, ""},
        // A long line that shows in its first part that it is not the
        // requester's is passed over, and so is the rest of it.
        WholeLineCase{"OverTheBoundForSomeoneElse",
                      "fido=3:* read=c:\\" + kOverBound + "\nfido=* read=c:\\mine\n", true, true, 2,
                      "c:\\mine"},
        WholeLineCase{"OverTheBoundForTheOtherKind",
                      "rfc=joe@example.net read=c:\\" + kOverBound +
                          " fido=*\nrfc=*@example.org read=c:\\mine\n",
                      false, true, 2, "c:\\mine"},
        // A line that fails to apply but matches someone else harms no one.
        WholeLineCase{"FaultyLineForSomeoneElse",
                      "fido=3:* read=" + std::string(600, 'p') + "\nfido=* read=c:\\mine\n", true,
                      true, 2, "c:\\mine"},
        WholeLineCase{"FaultyLineBehindTheMatch",
                      "fido=* read=c:\\mine\nfido=* read=" + std::string(600, 'p') + "\n", true,
                      true, 1, "c:\\mine"},
        WholeLineCase{"NoLineMatches", "fido=3:*\n", true, false, 0, ""}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// ---- Each refusal, as check reports it too ------------------------------------

// The cases check's tests feed to check (support/permission_refusals.h): the
// robot refuses each, naming the line and the reason in its log.
TEST_F(PermissionsTest, EachRefusalThatCheckReportsIsMadeAndLogged) {
    // Gathers the refusals that the cases bring about, for the comparison with kPermissionRefusals
    // at the end. A refusal added there without a case makes this test fail.
    std::vector<PermissionRefusal> covered;
    for (const testing::RefusalCase &c : testing::permissionRefusalCases()) {
        SCOPED_TRACE(c.name);
        covered.push_back(c.refusal);
        // Pins the wording itself: the log line below is compared against the text in the case,
        // not against what refusalReason returns.
        EXPECT_EQ(refusalReason(c.refusal), c.reason);
        usePermissionFile(testing::permissionFileRefusing(c));
        const std::size_t logBefore = host_.log().size();
        EXPECT_FALSE(checkDirect({2, 240, 5, 1}));
        // Exactly one new line, and an ASSERT, since otherwise back() could be a line from an
        // earlier round and the next comparison would mislead.
        ASSERT_EQ(host_.log().size(), logBefore + 1);
        EXPECT_EQ(host_.log().back(), "!WexPost - permission file line " +
                                          std::to_string(testing::kRefusedLine) +
                                          " not applied: " + c.reason + "\n");
    }
    // Every refusal the grammar knows has its case.
    for (const PermissionRefusal refusal : kPermissionRefusals)
        EXPECT_NE(std::find(covered.begin(), covered.end(), refusal), covered.end())
            << refusalReason(refusal);
}

// ---- The drive prefix carries over ----------------------------------------------

TEST_F(PermissionsTest, DrivePrefixIsSetByTheMatchedLineAndKeptOtherwise) {
    // Node 6 has a line without drive=, and node 8 has no line at all. These are the two ways a
    // check can end without a new prefix, and the steps below try both after node 5 has set one.
    usePermissionFile("fido=2:240/5 drive=C:\nfido=2:240/6\nfido=2:240/7 drive=d:\n");
    EXPECT_EQ(settings().drivePrefix, "");
    ASSERT_TRUE(checkDirect({2, 240, 6, 0}));
    EXPECT_EQ(settings().drivePrefix, "");
    ASSERT_TRUE(checkDirect({2, 240, 5, 0}));
    // Written as "C:" in the file; the value is lowered like the others.
    EXPECT_EQ(settings().drivePrefix, "c:");
    ASSERT_TRUE(checkDirect({2, 240, 6, 0}));
    // The prefix lives in the settings and not in rights_, so unlike the rights it is not reset
    // when the matching line says nothing about it.
    EXPECT_EQ(settings().drivePrefix, "c:");
    ASSERT_FALSE(checkDirect({2, 240, 8, 0}));
    // A refused requester does not clear it either.
    EXPECT_EQ(settings().drivePrefix, "c:");
    ASSERT_TRUE(checkDirect({2, 240, 7, 0}));
    EXPECT_EQ(settings().drivePrefix, "d:");
}

TEST_F(PermissionsTest, FileIsReadAnewForEveryCheck) {
    usePermissionFile("fido=* read=c:\\old\n");
    ASSERT_TRUE(checkDirect({2, 240, 5, 0}));
    EXPECT_EQ(rights_.readList, "c:\\old");
    // This content refuses the requester whom the old one admitted, so a decision made from the
    // earlier text would show at once.
    usePermissionFile("fido=3:*\n");
    EXPECT_FALSE(checkDirect({2, 240, 5, 0}));
}

// What was taken from the file is used again only while the file is as it
// was: a file rewritten in place with the same size and time, replaced by
// another of the same size or removed takes effect with the next check.
TEST_F(PermissionsTest, KeptFileGivesWayToEveryChange) {
    // 30 milliseconds. The cache is given this settling time and the test waits for the same span,
    // because a file that has only just been written is not kept.
    constexpr std::int64_t kSettleNs = 30'000'000;
    for (const FileChange change :
         {FileChange::InPlaceSameSize, FileChange::ReplacedByRename, FileChange::Removed}) {
        SCOPED_TRACE(testing::describe(change));
        // A new cache for each kind of change, so that nothing kept in the round before can answer
        // for this one.
        settings().permissionCache = FileCache(kSettleNs);
        // As long as the text that replaces it, 39 characters each: only single characters differ,
        // such as zone 2 for 3 and "old" for "new". The size alone therefore cannot give the
        // change away.
        usePermissionFile("fido=2:* read=c:\\old\nrfc=* read=c:\\old\n");
        testing::waitToSettle(kSettleNs);
        ASSERT_TRUE(checkDirect({2, 240, 5, 0}));
        ASSERT_TRUE(checkGateway("a@b.c"));
        struct stat info {};
        ASSERT_EQ(::stat(dir_.file("wexpost.per").c_str(), &info), 0);
        // Makes sure the file really is being served from the cache before it is changed. Without
        // this the checks below would also pass if the file were simply read each time, and would
        // prove nothing about the cache.
        ASSERT_TRUE(settings().permissionCache.serves(identityOf(info)));

        testing::changeFile(dir_.file("wexpost.per"), "fido=3:* read=c:\\new\nrfc=x read=c:\\new\n",
                            change);
        if (change == FileChange::Removed) {
            // No permission file: everyone is admitted, with no rights.
            EXPECT_TRUE(checkDirect({2, 240, 5, 0}));
            EXPECT_EQ(rights_.readList, Permissions{}.readList);
        } else {
            EXPECT_FALSE(checkDirect({2, 240, 5, 0}));
            EXPECT_FALSE(checkGateway("a@b.c"));
            EXPECT_TRUE(checkDirect({3, 1, 1, 0}));
            EXPECT_EQ(rights_.readList, "c:\\new");
        }
    }
}

// The lines a requester cannot match are passed over without being read
// whole; the first that matches still decides, wherever it stands.
TEST_F(PermissionsTest, FirstMatchingLineDecidesInALongFile) {
    // 4000 lines that alternate between fido= and rfc= patterns, followed by a few general ones.
    // None of the 4000 covers zone 2 or example.com, so those requesters have to get past them
    // all.
    std::string file;
    for (int i = 0; i < 2000; ++i) {
        file += "fido=3:" + std::to_string(i) + "/* read=c:\\x" + std::to_string(i) + "\n";
        file +=
            "rfc=*@host" + std::to_string(i) + ".example.net read=c:\\y" + std::to_string(i) + "\n";
    }
    file += "RFC=Joe@* read=c:\\joe\nfido=2:240/5 read=c:\\node5\nrfc=*@EXAMPLE.com read=c:\\com\n";
    file += "fido=* read=c:\\all\nrfc=* read=c:\\all\n";
    // Kept: a file this fresh would be read line by line instead.
    constexpr std::int64_t kSettleNs = 30'000'000;
    settings().permissionCache = FileCache(kSettleNs);
    usePermissionFile(file);
    testing::waitToSettle(kSettleNs);
    // Only one of the two addresses is used, depending on direct; the other stays empty.
    struct Case {
        bool direct;
        NetAddress origin;
        std::string replyAddress;
        std::string readList;
    };
    for (const Case &c :
         {Case{true, {3, 1234, 1, 0}, "", "c:\\x1234"}, Case{true, {2, 240, 5, 7}, "", "c:\\node5"},
          Case{true, {2, 240, 50, 0}, "", "c:\\all"},
          Case{false, {}, "x@HOST17.example.net", "c:\\y17"},
          Case{false, {}, "JOE@example.com", "c:\\joe"},
          Case{false, {}, "ann@example.com", "c:\\com"},
          Case{false, {}, "ann@example.comx", "c:\\all"}, Case{false, {}, "m", "c:\\all"}}) {
        SCOPED_TRACE(c.direct ? formatAddress(c.origin) : c.replyAddress);
        ASSERT_TRUE(c.direct ? checkDirect(c.origin) : checkGateway(c.replyAddress));
        EXPECT_EQ(rights_.readList, c.readList);
    }
    struct stat info {};
    ASSERT_EQ(::stat(dir_.file("wexpost.per").c_str(), &info), 0);
    // Confirms that the cache held the file, so the answers above come from the kept form and not
    // from reading line by line.
    EXPECT_TRUE(settings().permissionCache.serves(identityOf(info)));
}

}  // namespace
}  // namespace wexpost
