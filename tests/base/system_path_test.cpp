// The system's paths: the one canonical spelling of each.
#include "base/system_path.h"

#include <gtest/gtest.h>

#include <ostream>

namespace wexpost {
namespace {

struct CanonicalCase {
    const char *path;
    const char *canonical;
};

// GoogleTest finds this by argument lookup and shows the path for a parameter; without it the
// struct would be printed as raw bytes.
void PrintTo(const CanonicalCase &c, std::ostream *out) { *out << '"' << c.path << '"'; }

class CanonicalPathTest : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalPathTest, GivesTheOneSpelling) {
    EXPECT_EQ(canonicalPath(GetParam().path), GetParam().canonical) << GetParam().path;
}

// A ".." takes away the name before it, so c:\a\b\..\..\c loses b, then a; at the root it has
// nothing to take and vanishes. A trailing backslash goes unless it is the root's. After "c:"
// without a backslash none is added. "..." is an ordinary name, and the case of letters is kept.
INSTANTIATE_TEST_SUITE_P(
    Paths, CanonicalPathTest,
    ::testing::Values(CanonicalCase{"c:\\pub\\a.zip", "c:\\pub\\a.zip"},
                      CanonicalCase{"c:/pub/a.zip", "c:\\pub\\a.zip"},
                      CanonicalCase{"c:\\pub\\.\\a.zip", "c:\\pub\\a.zip"},
                      CanonicalCase{"c:\\pub\\\\a.zip", "c:\\pub\\a.zip"},
                      CanonicalCase{"c:\\pub\\..\\secret\\x.zip", "c:\\secret\\x.zip"},
                      CanonicalCase{"c:\\a\\b\\..\\..\\c", "c:\\c"},
                      CanonicalCase{"c:\\..\\..\\pub\\a.zip", "c:\\pub\\a.zip"},
                      CanonicalCase{"c:\\pub\\..", "c:\\"}, CanonicalCase{"c:\\pub\\", "c:\\pub"},
                      CanonicalCase{"\\..\\pub\\a.zip", "\\pub\\a.zip"},
                      CanonicalCase{"c:pub\\..\\..\\a.zip", "c:a.zip"},
                      CanonicalCase{"pub\\x:y", "pub\\x:y"},
                      CanonicalCase{"c:\\...\\a", "c:\\...\\a"},
                      CanonicalCase{"C:\\PUB\\A.ZIP", "C:\\PUB\\A.ZIP"}, CanonicalCase{"", ""}));

}  // namespace
}  // namespace wexpost
