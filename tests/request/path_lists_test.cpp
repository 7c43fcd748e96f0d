// The read and noread lists, and the canonical path that passes them.
#include "request/path_lists.h"

#include <gtest/gtest.h>

#include <string>

namespace wexpost {
namespace {

using enum RequestStep;

// Checks which paths a read list and a noread list let through, and what becomes of the path
// itself. Each case gives a path and both lists, and names the next step: CheckExists when
// granted, AccessViolation when not. The path is passed by reference and comes back changed only
// when it is granted, so the test compares it as well as the step.
struct ListCase {
    std::string filePath;
    std::string readList;
    std::string noReadList;
    RequestStep step;
    std::string canonical;  // filePath afterwards: canonical when granted, else as given
};

// The lists are cut to 30 characters because some entries in the table are over 300 long and would
// swamp the case's description.
void PrintTo(const ListCase &c, std::ostream *out) {
    *out << c.filePath << " read=" << c.readList.substr(0, 30)
         << " noread=" << c.noReadList.substr(0, 30);
}

class PathListsTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(PathListsTest, GrantsWhatTheListsAllow) {
    // A copy, since checkPathLists writes the canonical path into its argument and the parameter
    // is const.
    std::string filePath = GetParam().filePath;
    std::string_view why;
    EXPECT_EQ(checkPathLists(filePath, GetParam().readList, GetParam().noReadList, why),
              GetParam().step)
        << GetParam().filePath << " read=" << GetParam().readList
        << " noread=" << GetParam().noReadList;
    // A granted "c:\pub\private\..\b.zip" comes back as "c:\pub\b.zip", while a refused path keeps
    // its dots as they were given.
    EXPECT_EQ(filePath, GetParam().canonical);
}

const std::string kRead = "c:\\pub|d:\\files";
// Noread entries match as plain beginnings, so this one also refuses "c:\pub\privatex\c.zip". Read
// entries stop at a directory boundary: "c:\pub" does not grant "c:\pubx".
const std::string kNoRead = "c:\\pub\\private";
// At 303 characters, this pushes whatever entry follows it beyond the first 255 characters of the
// list.
const std::string kLongEntry = "c:\\" + std::string(300, 'l');

// Dots are resolved before the lists are applied, so "c:\pub\..\secret\x.zip" is judged as a path
// outside "c:\pub", and ".." at the root stays at the root.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathListsTest,
    ::testing::Values(
        ListCase{"c:\\pub\\a.zip", kRead, kNoRead, CheckExists, "c:\\pub\\a.zip"},
        ListCase{"C:\\PUB\\A.ZIP", kRead, kNoRead, CheckExists, "C:\\PUB\\A.ZIP"},
        ListCase{"d:\\files\\b.zip", kRead, kNoRead, CheckExists, "d:\\files\\b.zip"},
        ListCase{"c:\\pub", kRead, kNoRead, CheckExists, "c:\\pub"},
        ListCase{"c:\\pub\\private\\c.zip", kRead, kNoRead, AccessViolation,
                 "c:\\pub\\private\\c.zip"},
        ListCase{"c:\\pub\\privatex\\c.zip", kRead, kNoRead, AccessViolation,
                 "c:\\pub\\privatex\\c.zip"},
        ListCase{"e:\\x.zip", kRead, kNoRead, AccessViolation, "e:\\x.zip"},
        // Read entries end at a directory boundary.
        ListCase{"c:\\public\\x.zip", kRead, kNoRead, AccessViolation, "c:\\public\\x.zip"},
        ListCase{"c:\\pubx", kRead, kNoRead, AccessViolation, "c:\\pubx"},
        ListCase{"c:\\pub\\..\\secret\\x.zip", kRead, kNoRead, AccessViolation,
                 "c:\\pub\\..\\secret\\x.zip"},
        ListCase{"c:\\pub\\private\\..\\b.zip", kRead, kNoRead, CheckExists, "c:\\pub\\b.zip"},
        ListCase{"c:\\pub\\.\\private\\c.zip", kRead, kNoRead, AccessViolation,
                 "c:\\pub\\.\\private\\c.zip"},
        ListCase{"c:\\..\\pub\\a.zip", kRead, kNoRead, CheckExists, "c:\\pub\\a.zip"},
        ListCase{"c:\\pub\\..\\..\\pub\\a.zip", kRead, kNoRead, CheckExists, "c:\\pub\\a.zip"},
        // Entries in any case, with "/" for "\".
        ListCase{"c:\\pub\\a.zip", "C:/PUB", "|", CheckExists, "c:\\pub\\a.zip"},
        ListCase{"c:\\pub\\private\\a", "c:\\pub", "C:/PUB/PRIVATE", AccessViolation,
                 "c:\\pub\\private\\a"},
        // An entry ending in a separator or a colon matches as it stands.
        ListCase{"c:\\pub\\a.zip", "c:\\pub\\", "|", CheckExists, "c:\\pub\\a.zip"},
        ListCase{"c:\\pub", "c:\\pub\\", "|", AccessViolation, "c:\\pub"},
        ListCase{"c:\\anything\\a.zip", "c:", "|", CheckExists, "c:\\anything\\a.zip"},
        ListCase{"c:\\pub\\a.zip", "c:\\pub\\a.zip", "|", CheckExists, "c:\\pub\\a.zip"},
        // Empty entries add nothing.
        ListCase{"c:\\pub\\a.zip", "|", "|", AccessViolation, "c:\\pub\\a.zip"},
        ListCase{"c:\\pub\\a.zip", "", "", AccessViolation, "c:\\pub\\a.zip"},
        ListCase{"c:\\pub\\a.zip", "||c:\\pub||", "||", CheckExists, "c:\\pub\\a.zip"},
        ListCase{"c:\\pub\\a.zip", "c:\\pub", "||c:\\pub\\a||", AccessViolation, "c:\\pub\\a.zip"},
        // Lists longer than 255 characters are used whole.
        ListCase{"c:\\pub\\a.zip", kLongEntry + "|c:\\pub", "|", CheckExists, "c:\\pub\\a.zip"},
        ListCase{"c:\\pub\\a.zip", "c:\\pub", kLongEntry + "|c:\\pub", AccessViolation,
                 "c:\\pub\\a.zip"}));

}  // namespace
}  // namespace wexpost
