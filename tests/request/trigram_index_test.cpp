// The index a find narrows the file base with: it may hand back texts that do
// not hold a word, never leave out one that does.
#include "request/trigram_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "request/wildcard.h"

namespace wexpost {
namespace {

std::vector<std::uint32_t> holding(const std::vector<std::string> &texts, std::string_view word) {
    std::vector<std::uint32_t> held;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (holdsWord(texts[i], word)) held.push_back(static_cast<std::uint32_t>(i));
    return held;
}

// Random texts of few letters (so that words are often found, and in
// several places), bytes from 0x80 up among them, and random words with "*"
// and "?": every text that holds a word is among those the index hands back,
// which are ascending, and a word of letters only is handed back exactly the
// texts that hold it when it is three letters long.
TEST(TrigramIndexTest, NeverLeavesOutATextThatHoldsTheWord) {
    std::mt19937 random(6);
    const std::string letters = "abcd \xE9*?";  // '*' and '?' only in words
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const auto textOf = [&](std::size_t length, std::size_t alphabet) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += letters[pick(alphabet)];
        return text;
    };
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> texts;
        for (std::size_t n = pick(40); n > 0; --n) texts.push_back(textOf(pick(30), 6));
        const TrigramIndex index(std::vector<std::string_view>(texts.begin(), texts.end()));
        for (int w = 0; w < 40; ++w) {
            const std::string word = textOf(1 + pick(7), 8);
            SCOPED_TRACE("round " + std::to_string(round) + ", word \"" + word + "\"");
            const std::vector<std::uint32_t> held = holding(texts, word);
            const std::optional<std::vector<std::uint32_t>> narrowed = index.mayHold(word);
            const std::optional<std::size_t> bound = index.bound(word);
            ASSERT_EQ(narrowed.has_value(), bound.has_value());
            if (!narrowed) continue;  // no literal part of three: the caller searches everything
            EXPECT_TRUE(std::is_sorted(narrowed->begin(), narrowed->end()));
            EXPECT_TRUE(
                std::includes(narrowed->begin(), narrowed->end(), held.begin(), held.end()));
            EXPECT_GE(*bound, narrowed->size());
            if (word.size() == 3 && word.find_first_of("*?") == std::string::npos) {
                EXPECT_EQ(*narrowed, held);
            }
        }
    }
}

TEST(TrigramIndexTest, NarrowsByEveryLiteralPart) {
    const TrigramIndex index({"nodelist of zone 2", "the nodediff", "zone list", "no"});
    EXPECT_EQ(index.mayHold("node*zone"), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(index.mayHold("nod?"), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(index.mayHold("list"), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(index.mayHold("zip"), std::vector<std::uint32_t>{});
    EXPECT_EQ(index.mayHold("no"), std::nullopt);
    EXPECT_EQ(index.mayHold("no*?de"), std::nullopt);
}

}  // namespace
}  // namespace wexpost
