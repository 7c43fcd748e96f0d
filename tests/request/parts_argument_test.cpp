// A get argument taken apart into a name and the list of parts behind it.
#include "request/parts_argument.h"

#include <gtest/gtest.h>

#include <optional>

namespace wexpost {
namespace {

TEST(PartsArgument, NameAndListOfTheLastWord) {
    const struct {
        const char *argument, *name, *list;
    } cases[] = {
        {"c:\\pub\\big.zip 3", "c:\\pub\\big.zip", "3"},
        {"c:\\pub\\big.zip 3,5-7", "c:\\pub\\big.zip", "3,5-7"},
        {"big.zip 17", "big.zip", "17"},
        // Blanks at the end and more than one before the list are passed over.
        {"c:\\pub\\big.zip   3  ", "c:\\pub\\big.zip", "3"},
        // A blank beside a comma belongs to the list.
        {"c:\\pub\\big.zip 3, 5-7", "c:\\pub\\big.zip", "3, 5-7"},
        {"c:\\pub\\big.zip 3 ,5", "c:\\pub\\big.zip", "3 ,5"},
        {"c:\\pub\\big.zip 3 , 5 ,  7", "c:\\pub\\big.zip", "3 , 5 ,  7"},
        // The name keeps its own blanks and commas.
        {"c:\\pub\\my file.zip 17", "c:\\pub\\my file.zip", "17"},
        {"c:\\pub\\a, b.zip 2", "c:\\pub\\a, b.zip", "2"},
        {"report 2023 3", "report 2023", "3"},
        // Any last word: whether it is a list is decided when it is read.
        {"c:\\pub\\big.zip please", "c:\\pub\\big.zip", "please"},
        {"c:\\pub\\big.zip 5-3", "c:\\pub\\big.zip", "5-3"},
        // A blank in front of the name stays, as in the whole argument.
        {" big.zip 3", " big.zip", "3"},
    };
    for (const auto &c : cases) {
        const std::optional<PartsReading> reading = readNameAndParts(c.argument);
        ASSERT_TRUE(reading) << c.argument;
        EXPECT_EQ(reading->name, c.name) << c.argument;
        EXPECT_EQ(reading->list, c.list) << c.argument;
    }
}

TEST(PartsArgument, NoNameBeforeTheLastWord) {
    for (const char *argument : {"", "   ", "big.zip", "big.zip   ", " 3", "  3 ", "3, 5"})
        EXPECT_EQ(readNameAndParts(argument), std::nullopt) << '"' << argument << '"';
}

}  // namespace
}  // namespace wexpost
