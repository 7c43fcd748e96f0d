// Whole-text patterns with "*".
#include "request/wildcard.h"

#include <gtest/gtest.h>

namespace wexpost {
namespace {

struct WildcardCase {
    const char *pattern;
    const char *text;
    bool matches;
};

void PrintTo(const WildcardCase &c, std::ostream *out) {
    *out << '"' << c.pattern << "\" against \"" << c.text << '"';
}

class WildcardTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardTest, MatchesWholeText) {
    EXPECT_EQ(matchesWildcard(GetParam().pattern, GetParam().text), GetParam().matches)
        << '"' << GetParam().pattern << "\" against \"" << GetParam().text << '"';
}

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

}  // namespace
}  // namespace wexpost
