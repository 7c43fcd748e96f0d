// Lists of parts: what a requester may write, what it names, and the bytes
// the parts named carry.
#include "reply/part_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wexpost {

// Found by the test's printer through the namespace of PartRange.
inline void PrintTo(const PartRange &range, std::ostream *out) {
    *out << range.first << '-' << range.last;
}

namespace {

TEST(PartList, AcceptedListsOfAFileOf42Parts) {
    const struct {
        const char *text;
        PartList parts;
    } cases[] = {
        {"3", {{3, 3}}},
        {"3,5-7", {{3, 3}, {5, 7}}},
        {"1", {{1, 1}}},
        {"42", {{42, 42}}},
        {"1-42", {{1, 42}}},
        {"7-7", {{7, 7}}},
        {"007", {{7, 7}}},
        // Named twice, or overlapping, or out of order: each part once, in order.
        {"3,3", {{3, 3}}},
        {"7,3,5-6", {{3, 3}, {5, 7}}},
        {"1-5,3-8,10", {{1, 8}, {10, 10}}},
        {"4,5", {{4, 5}}},
        // Blanks around a comma.
        {"3, 5-7", {{3, 3}, {5, 7}}},
        {"3 ,5", {{3, 3}, {5, 5}}},
        {"3  ,  5", {{3, 3}, {5, 5}}},
    };
    for (const auto &c : cases) {
        const std::optional<PartList> parts = readPartList(c.text, 42);
        ASSERT_TRUE(parts) << c.text;
        EXPECT_EQ(*parts, c.parts) << c.text;
    }
}

TEST(PartList, RefusedListsOfAFileOf42Parts) {
    const char *const cases[] = {
        "0",     "43",   "0-3",   "40-43", "5-3",    "1-999999", "99999999999999999999999",
        "",      " ",    ",",     "3,",    ",3",     "3,,5",     "-3",
        "3-",    "3--5", "3-5-7", "+3",    "3.0",    "3;5",      "3 5",
        "5 - 7", "3\t",  "x",     "3x",    "please", "3,5-7x",   "\xb3",
    };
    for (const char *text : cases) EXPECT_EQ(readPartList(text, 42), std::nullopt) << text;
}

TEST(PartList, ShortestFormAndCount) {
    const PartList parts = *readPartList("7, 3,5-6,9-12,9", 42);
    EXPECT_EQ(formatPartList(parts), "3,5-7,9-12");
    EXPECT_EQ(partCount(parts), 8u);
    EXPECT_EQ(formatPartList(*readPartList("1-42", 42)), "1-42");
}

TEST(PartList, BytesOfThePartsNamed) {
    // 32000 bytes at the part size 1024: 17 lines (765 bytes) a part, 42
    // parts, 635 bytes in the last.
    const PartPlan plan = planParts(32000, 1024);
    ASSERT_EQ(plan.parts, 42u);
    ASSERT_EQ(plan.linesPerPart, 17u);
    const struct {
        const char *text;
        std::uint64_t bytes;
    } cases[] = {
        {"1", 765},         {"17", 765},          {"41", 765},     {"42", 635},
        {"3,5-7", 4 * 765}, {"41-42", 765 + 635}, {"1-42", 32000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listedBytes(plan, 32000, *readPartList(c.text, plan.parts)), c.bytes) << c.text;
    // An empty file is one part without bytes.
    EXPECT_EQ(listedBytes(planParts(0, 1024), 0, *readPartList("1", 1)), 0u);
}

}  // namespace
}  // namespace wexpost
