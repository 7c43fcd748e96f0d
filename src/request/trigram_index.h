// Which of many texts may hold a search word, without reading them: for each
// run of three bytes, the texts that hold it. A find narrows the file base
// with it to the names and descriptions that may match, and then matches
// those as a search of everything would (wildcard.h); the index only ever
// passes over texts that cannot match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace wexpost {

class TrigramIndex {
public:
    TrigramIndex() = default;
    // The index of the texts, numbered in their order, in lower case as the
    // words will be.
    explicit TrigramIndex(const std::vector<std::string_view> &texts);

    // The texts, by ascending number, that hold every three-byte run of
    // every literal part of the lower-case search word (the parts between
    // its "*" and "?"): all that holdsWord can find the word in, and maybe
    // more. nullopt when no part is three bytes long: the index cannot
    // narrow the search.
    std::optional<std::vector<std::uint32_t>> mayHold(std::string_view lowerWord) const;

    // At least as many texts as mayHold gives, and cheaper to learn: the
    // fewest texts holding one of the word's runs. nullopt as for mayHold.
    std::optional<std::size_t> bound(std::string_view lowerWord) const;

private:
    // The texts holding a run, by ascending number.
    std::pair<const std::uint32_t *, const std::uint32_t *> postingsOf(std::uint32_t trigram) const;

    std::vector<std::uint32_t> trigrams_;  // sorted, each once
    std::vector<std::uint32_t> starts_;    // postings of trigrams_[i]: [starts_[i], starts_[i+1])
    std::vector<std::uint32_t> postings_;
};

}  // namespace wexpost
