// FILES.BBS as sysops and file-echo tools write it.
#include "base/files_bbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexpost {
namespace {

using Lines = std::vector<std::string>;

// Holds the two parts of a description that the tests look at, with an equality that lets whole
// lists be compared in one step.
struct Entry {
    std::string name;
    Lines lines;
    friend bool operator==(const Entry &, const Entry &) = default;
};

// Runs the parser and keeps the order of its entries, so the comparisons below also check that
// order and any name that stands twice.
std::vector<Entry> parsed(std::string_view text) {
    std::vector<Entry> entries;
    for (const FileDescription &entry : parseFilesBbs(text))
        entries.push_back({entry.name, entry.lines});
    return entries;
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Entry; without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Entry &entry, std::ostream *out) {
    *out << entry.name << " {";
    for (const std::string &line : entry.lines) *out << '"' << line << "\" ";
    *out << '}';
}

struct Case {
    const char *what;
    std::string text;
    std::vector<Entry> entries;
};

TEST(ParseFilesBbs, ReadsEntriesAndTheirContinuations) {
    // Some literals are split because a hex escape takes in all hex digits that follow: "\x1A"
    // directly before "B.ZIP" would swallow the B, and "\xE1" the e. The text with a NUL is given
    // its length of 10, as a plain literal would end at the NUL.
    const Case cases[] = {
        {"name and description",
         "NODELIST.ZIP  The nodelist\r\n",
         {{"NODELIST.ZIP", {"The nodelist"}}}},
        {"a tab between them, no line end", "A.ZIP\tfirst", {{"A.ZIP", {"first"}}}},
        {"a name alone", "A.ZIP\nB.ZIP   \n", {{"A.ZIP", {}}, {"B.ZIP", {}}}},
        {"continuations: blanks, +, | with blanks before and behind",
         "A.ZIP one\n             two\n+three\n  | four\n|five\n",
         {{"A.ZIP", {"one", "two", "three", "four", "five"}}}},
        {"a description that begins on a continuation line",
         "A.ZIP\n  +  later\n",
         {{"A.ZIP", {"later"}}}},
        {"a continuation before the first entry is passed over",
         "  stray\n+stray\nA.ZIP a\n",
         {{"A.ZIP", {"a"}}}},
        {"empty and blank continuation lines add nothing",
         "A.ZIP a\n\n   \n +\n|\nB.ZIP b\n",
         {{"A.ZIP", {"a"}}, {"B.ZIP", {"b"}}}},
        {"lines end in CR LF, LF or CR alone",
         "A.ZIP a\r\nB.ZIP b\rC.ZIP c\n",
         {{"A.ZIP", {"a"}}, {"B.ZIP", {"b"}}, {"C.ZIP", {"c"}}}},
        {"the text ends at Ctrl-Z",
         "A.ZIP a\n\x1A"
         "B.ZIP b\n",
         {{"A.ZIP", {"a"}}}},
        {"CP437 and Latin-1 bytes pass",
         "A.ZIP Gr\x81\xE1"
         "e \xE9t\xE9 \xC9\xB4\n",
         {{"A.ZIP",
           {"Gr\x81\xE1"
            "e \xE9t\xE9 \xC9\xB4"}}}},
        {"control characters become blanks, blanks at the ends go",
         "A.ZIP one\x01two\x7fthree\x1b[1m  \t\n",
         {{"A.ZIP", {"one two three [1m"}}}},
        {"a NUL inside a description", std::string("A.ZIP x\0y\n", 10), {{"A.ZIP", {"x y"}}}},
        {"a name that stands twice stays twice; comments are entries too",
         "; made by a tool\nA.ZIP a\na.zip again\n",
         {{";", {"made by a tool"}}, {"A.ZIP", {"a"}}, {"a.zip", {"again"}}}},
        {"an empty text", "", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(parsed(c.text), c.entries) << c.what;
}

TEST(ParseFilesBbs, CutsALongLineToItsBound) {
    const std::string longText(kDescriptionLineBound + 50, 'x');
    // The indent of the continuation does not count towards the bound: the line still keeps the
    // full number of x characters.
    const std::vector<Entry> entries = parsed("A.ZIP " + longText + "\n  " + longText + "\n");
    ASSERT_EQ(entries.size(), 1u);
    // Two lines and no more: the 50 characters beyond the bound are dropped and do not turn into a
    // further line.
    ASSERT_EQ(entries[0].lines.size(), 2u);
    EXPECT_EQ(entries[0].lines[0], std::string(kDescriptionLineBound, 'x'));
    EXPECT_EQ(entries[0].lines[1], std::string(kDescriptionLineBound, 'x'));
}

TEST(ControlCharacters, AreFoundAndMadeBlanks) {
    // Bytes from 0x80 up are letters and signs in CP437 or Latin-1, so they must not count as
    // control characters; DEL, 0x7f, does.
    EXPECT_FALSE(hasControlCharacter("plain \x80\xff text"));
    EXPECT_TRUE(hasControlCharacter("a\rb"));
    EXPECT_TRUE(hasControlCharacter("a\x7f"));
    EXPECT_TRUE(hasControlCharacter(std::string_view("a\0", 2)));
    // Each control character becomes one blank, so the length stays the same: return, 0x01 and tab
    // make three. Runs are not merged here, nor is a blank next to the last byte taken away.
    EXPECT_EQ(withoutControlCharacters("a\r\x01\tb\x7f\x80"), "a   b \x80");
}

}  // namespace
}  // namespace wexpost
