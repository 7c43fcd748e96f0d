// Whole-text patterns with "*", and the words of a search.
#include "request/wildcard.h"

#include <gtest/gtest.h>

namespace wexpost {
namespace {

struct WildcardCase {
    const char *pattern;
    const char *text;
    bool matches;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WildcardCase; without it a failing parameter would be shown as raw bytes.
void PrintTo(const WildcardCase &c, std::ostream *out) {
    *out << '"' << c.pattern << "\" against \"" << c.text << '"';
}

class WildcardTest : public ::testing::TestWithParam<WildcardCase> {};

// The pattern comes first here, while holdsWord takes the text first; both are strings, so swapped
// arguments would compile and only the results would tell.
TEST_P(WildcardTest, MatchesWholeText) {
    EXPECT_EQ(matchesWildcard(GetParam().pattern, GetParam().text), GetParam().matches)
        << '"' << GetParam().pattern << "\" against \"" << GetParam().text << '"';
}

// The pattern must cover the whole text, so "abc" does not match "abcd", though it does match
// "ABC". Only the star is special: "?" matches a question mark and not "x", unlike in the words of
// a search below.
INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTest,
    ::testing::Values(WildcardCase{"", "", true}, WildcardCase{"", "a", false},
                      WildcardCase{"*", "", true}, WildcardCase{"*", "anything", true},
                      WildcardCase{"**", "x", true}, WildcardCase{"abc", "ABC", true},
                      WildcardCase{"abc", "abcd", false}, WildcardCase{"abc", "ab", false},
                      WildcardCase{"a*", "a", true}, WildcardCase{"*c", "abc", true},
                      WildcardCase{"*c", "abcd", false}, WildcardCase{"a*c", "abbbc", true},
                      WildcardCase{"a*c", "abbbcd", false},
                      // A star must give back what it took when a later part fails.
                      WildcardCase{"*ab*ab", "xabyabab", true},
                      WildcardCase{"*a*b", "aaaaac", false},
                      WildcardCase{"*@example.org", "a@example.org@example.org", true},
                      WildcardCase{"?", "x", false}, WildcardCase{"?", "?", true}));

struct WordCase {
    const char *word;
    const char *text;
    bool held;
};

void PrintTo(const WordCase &c, std::ostream *out) {
    *out << '"' << c.word << "\" in \"" << c.text << '"';
}

class HoldsWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(HoldsWordTest, FindsTheWordAnywhere) {
    EXPECT_EQ(holdsWord(GetParam().text, GetParam().word), GetParam().held);
}

// A word may start anywhere, and "?" stands for exactly one character: "no?e" is found in
// "nodelist" through "node", but "noe" is one short. Case is ignored for ASCII letters and not for
// bytes from 0x80 up: E9 does not match C9, so the word with two E9 bytes is found only in the
// second half of its text.
INSTANTIATE_TEST_SUITE_P(
    Cases, HoldsWordTest,
    ::testing::Values(
        WordCase{"", "", true}, WordCase{"", "text", true}, WordCase{"node", "", false},
        WordCase{"node", "NODELIST.ZIP", true}, WordCase{"list", "nodelist.zip", true},
        WordCase{"zip", "nodelist.zip", true}, WordCase{"lists", "nodelist.zip", false},
        WordCase{"node*zip", "the nodelist.zip file", true},
        WordCase{"node*zap", "the nodelist.zip file", false}, WordCase{"no?e", "nodelist", true},
        WordCase{"no?e", "noe", false}, WordCase{"?", "", false}, WordCase{"??", "a", false},
        WordCase{"*", "", true}, WordCase{"a?c", "xxabcxx", true},
        // A failed start must not skip a later one that overlaps it.
        WordCase{"aab", "aaab", true}, WordCase{"abab", "abaabab", true},
        WordCase{"*.zip", "a.zip and more", true},
        WordCase{"\xe9t\xe9", "\xc9T\xc9 \xe9t\xe9", true}, WordCase{"\xe9", "\xc9", false}));

}  // namespace
}  // namespace wexpost
