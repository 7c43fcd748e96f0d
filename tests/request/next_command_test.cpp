// Taking request bodies apart into command lines.
#include "request/next_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexpost {
namespace {

using enum CommandState;

// Feeds request bodies to nextCommand and compares the whole series of results with an expected
// one. walk makes one Step per call, and the table further down pairs each body with its list of
// steps. One argument string serves a whole walk, so a step shows either what its call wrote or
// what an earlier call left there. The tests after the table cover a line that is too long, calls
// after the end, and the count of lines that were not understood.
struct Step {
    CommandState state;
    std::string argument;  // the argument after the call

    // Lets EXPECT_EQ compare two step lists element by element, so a wrong state, a wrong argument
    // and a wrong number of calls all fail.
    bool operator==(const Step &) const = default;
};

// GoogleTest finds this by its name and parameter types. The state prints as its number, so a
// failure has to be read against the order of CommandState.
void PrintTo(const Step &step, std::ostream *out) {
    *out << '{' << static_cast<int>(step.state) << ", \"" << step.argument << "\"}";
}

// Every call of nextCommand over the body, up to and including the first
// Finished (at most 20 calls, so a cursor that never ends shows as a failure).
std::vector<Step> walk(std::string_view body) {
    BodyCursor cursor{body};
    // A marker that no body contains: a step that still shows it proves that the call left the
    // argument alone, as a blank line does.
    std::string argument = "untouched";
    std::vector<Step> steps;
    for (int i = 0; i < 20; ++i) {
        const CommandState state = nextCommand(cursor, argument);
        steps.push_back({state, argument});
        if (state == Finished) break;
    }
    return steps;
}

struct BodyCase {
    const char *name;
    std::string body;
    std::vector<Step> steps;
};

void PrintTo(const BodyCase &c, std::ostream *out) { *out << c.name; }

class NextCommandTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(NextCommandTest, DecodesEveryLine) { EXPECT_EQ(walk(GetParam().body), GetParam().steps); }

// A final return leaves one more, empty line, so "help\r" gives Help, NextLine, Finished, while
// "help" without it goes straight to Finished. The argument changes only when a line holds a word:
// after "hello world" it is "world" and stays so through the NextLine of the empty rest and
// Finished. Commands match as whole words, so "summary" is not Sum.
INSTANTIATE_TEST_SUITE_P(
    Bodies, NextCommandTest,
    ::testing::Values(
        BodyCase{"EmptyBody", "", {{NextLine, "untouched"}, {Finished, "untouched"}}},
        BodyCase{"LastLineEndedByReturn",
                 "get a.zip\rhelp\r",
                 {{Get, "a.zip"}, {Help, ""}, {NextLine, ""}, {Finished, ""}}},
        BodyCase{"LastLineWithoutReturn",
                 "help\rget b.zip",
                 {{Help, ""}, {Get, "b.zip"}, {Finished, "b.zip"}}},
        BodyCase{"EndMarkStopsReading", "---\rget a.zip\r", {{Finished, ""}}},
        BodyCase{"TearLineStopsReading",
                 "status\r--- GoldED 3.0\rget a.zip\r",
                 {{Status, ""}, {Finished, "GoldED 3.0"}}},
        BodyCase{"FourHyphensAndGluedHyphensArePassedOver",
                 "----\r---x\r",
                 {{NextLine, ""}, {NextLine, ""}, {NextLine, ""}, {Finished, ""}}},
        BodyCase{"WordsInAnyCase",
                 "GET A.ZIP\rHelp\rSiZe 30K\rSTATUS",
                 {{Get, "A.ZIP"}, {Help, ""}, {Size, "30K"}, {Status, ""}, {Finished, ""}}},
        BodyCase{"SumAndAPartsListAreCommandsWithTheirArguments",
                 "SUM c:\\pub\\big.zip\rget big.zip 3, 5-7 \rsummary\r",
                 {{Sum, "c:\\pub\\big.zip"},
                  {Get, "big.zip 3, 5-7 "},
                  {NextLine, ""},
                  {NextLine, ""},
                  {Finished, ""}}},
        BodyCase{"UnknownWordIsPassedOver",
                 "get a.zip\rhello world\r",
                 {{Get, "a.zip"}, {NextLine, "world"}, {NextLine, "world"}, {Finished, "world"}}},
        BodyCase{"LineFeedBelongsToTheWord",
                 "get a.zip\r\nhelp\r",
                 {{Get, "a.zip"}, {NextLine, ""}, {NextLine, ""}, {Finished, ""}}},
        BodyCase{"TabBelongsToTheWord",
                 "get\ta.zip\r",
                 {{NextLine, ""}, {NextLine, ""}, {Finished, ""}}},
        BodyCase{"BlanksBeforeWordSkipped", "   get a.zip", {{Get, "a.zip"}, {Finished, "a.zip"}}},
        BodyCase{"SecondBlankBelongsToArgument",
                 "get  a.zip \r",
                 {{Get, " a.zip "}, {NextLine, " a.zip "}, {Finished, " a.zip "}}},
        BodyCase{"WordAloneGivesEmptyArgument",
                 "get a\rget\rget \r",
                 {{Get, "a"}, {Get, ""}, {Get, ""}, {NextLine, ""}, {Finished, ""}}},
        BodyCase{"BlankLinesArePassedOver",
                 "\r   \rhelp",
                 {{NextLine, "untouched"}, {NextLine, "untouched"}, {Help, ""}, {Finished, ""}}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(NextCommand, LineIsCutAt255Characters) {
    const std::string name(300, 'x');
    BodyCursor cursor{};
    const std::string body = "get " + name + "\rhelp";
    cursor.rest = body;
    std::string argument;
    EXPECT_EQ(nextCommand(cursor, argument), Get);
    // The cut counts the command word too: of 255 characters "get " takes 4, which leaves 251 of
    // the 300.
    EXPECT_EQ(argument, std::string(251, 'x'));
    // The rest of the long line is not taken for another line.
    EXPECT_EQ(nextCommand(cursor, argument), Help);
}

// The body has no return at its end, so the second call already finds nothing. The third must give
// the same answer instead of starting over, and done records that state in the cursor.
TEST(NextCommand, StaysFinishedOnceTheBodyIsUsedUp) {
    BodyCursor cursor{"help"};
    std::string argument;
    EXPECT_EQ(nextCommand(cursor, argument), Help);
    EXPECT_EQ(nextCommand(cursor, argument), Finished);
    EXPECT_EQ(nextCommand(cursor, argument), Finished);
    EXPECT_TRUE(cursor.done);
}

// The lines that held no command, as the mail's closing log line counts
// them: words that are no command, but not blank lines, control lines, or
// the header lines a gateway puts before the text.
TEST(NextCommand, CountsTheLinesItDidNotUnderstand) {
    // In the second row "Hello robot,", "please send" and "getfile b" make 3, since "getfile" is
    // not "get". With headerLines set, header lines go uncounted only until the first blank line
    // or the first line that is no header: "Hello" in front makes the "From:" behind it count too,
    // giving 2.
    const struct {
        const char *name;
        std::string body;
        bool headerLines;
        int notUnderstood;
    } cases[] = {
        {"commands only", "get a.zip\rHELP\r  status\r", false, 0},
        {"words that are no command", "Hello robot,\rget a.zip\rplease send\rgetfile b\r", false,
         3},
        {"blank and control lines", "\r   \r\x01PID: x 1\rhelp\r", false, 0},
        {"a line behind the end mark", "hi\r---\rnonsense\r", false, 1},
        {"a gateway's header lines", "From: Joe <joe@example.org>\rX-Mailer: y\r\rget a\r", true,
         0},
        {"header lines outside a gateway's mail", "From: Joe\r\rget a\r", false, 1},
        {"a header-like line after the text began", "From: Joe\r\rFrom: again\r", true, 1},
        {"text in place of the header", "Hello\rFrom: Joe\r", true, 2},
    };
    for (const auto &c : cases) {
        BodyCursor cursor{c.body};
        cursor.headerLines = c.headerLines;
        std::string argument;
        // The count builds up in the cursor from call to call, so it is complete only once
        // Finished has come back.
        while (nextCommand(cursor, argument) != Finished) {
        }
        EXPECT_EQ(cursor.notUnderstood, c.notUnderstood) << c.name;
    }
}

}  // namespace
}  // namespace wexpost
