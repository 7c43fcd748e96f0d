// The lines of a text: a last line without a line feed counts, an empty text
// has none, a carriage return is dropped only before a line feed.
#include "base/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexpost {
namespace {

struct Seen {
    std::string text;
    std::size_t number;
    std::size_t offset;
    bool ended;
    bool operator==(const Seen &) const = default;
};

std::vector<Seen> linesOf(std::string_view text) {
    std::vector<Seen> seen;
    for (const TextLine &line : TextLines(text))
        seen.push_back(
            {std::string(line.withoutCarriageReturn()), line.number, line.offset, line.ended});
    return seen;
}

TEST(TextLines, EachLineWithItsNumberOffsetAndEnd) {
    EXPECT_TRUE(linesOf("").empty());
    EXPECT_EQ(linesOf("\n"), (std::vector<Seen>{{"", 1, 0, true}}));
    EXPECT_EQ(linesOf("a\r\n\nbc\r"),
              (std::vector<Seen>{{"a", 1, 0, true}, {"", 2, 3, true}, {"bc\r", 3, 4, false}}));
    EXPECT_EQ(linesOf("a\nb\n"), (std::vector<Seen>{{"a", 1, 0, true}, {"b", 2, 2, true}}));
}

}  // namespace
}  // namespace wexpost
