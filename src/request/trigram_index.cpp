/*
 * Narrows a search to the texts that may hold a word, by the three-byte runs both contain. The
 * constructor sorts (run, text number) pairs into one flat table, and postingsOf finds a run's
 * slice of it by binary search. bound and mayHold cut the word into runs the same way, so they
 * give nullopt for the same words; bound takes the size of the shortest slice, while mayHold
 * intersects the slices. Bytes are compared as they stand, so texts and words must come in the
 * same letter case.
 */
#include "request/trigram_index.h"

#include <algorithm>
#include <iterator>

namespace wexpost {
namespace {

// "abc" gives 0x616263. Without the unsigned char casts a byte above 0x7F could be negative and
// spoil the higher bits. The caller ensures that at + 2 lies inside the text.
std::uint32_t trigramAt(std::string_view text, std::size_t at) {
    return std::uint32_t{static_cast<unsigned char>(text[at])} << 16 |
           std::uint32_t{static_cast<unsigned char>(text[at + 1])} << 8 |
           std::uint32_t{static_cast<unsigned char>(text[at + 2])};
}

// The three-byte runs that every text holding the word holds: those of the
// word's literal parts, which a match finds as they stand.
std::vector<std::uint32_t> trigramsOfWord(std::string_view word) {
    std::vector<std::uint32_t> trigrams;
    std::size_t begin = 0;
    while (begin <= word.size()) {
        std::size_t end = word.find_first_of("*?", begin);
        if (end == std::string_view::npos) end = word.size();
        // "ab*cdef" gives "cde" and "def": "ab" is too short, and no run may span the star, which
        // can stand for other text.
        for (std::size_t at = begin; at + 3 <= end; ++at) trigrams.push_back(trigramAt(word, at));
        begin = end + 1;
    }
    std::sort(trigrams.begin(), trigrams.end());
    trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());
    return trigrams;
}

}  // namespace

TrigramIndex::TrigramIndex(const std::vector<std::string_view> &texts) {
    // (trigram, text) pairs, sorted: the postings in one piece.
    std::vector<std::uint64_t> pairs;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string_view text = texts[i];
        for (std::size_t at = 0; at + 3 <= text.size(); ++at)
            pairs.push_back(std::uint64_t{trigramAt(text, at)} << 32 | i);
    }
    // The run in the high half groups the pairs; the text number in the low half leaves each group
    // ascending, as the searches and merges in mayHold require.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    postings_.reserve(pairs.size());
    for (const std::uint64_t pair : pairs) {
        const auto trigram = static_cast<std::uint32_t>(pair >> 32);
        if (trigrams_.empty() || trigrams_.back() != trigram) {
            trigrams_.push_back(trigram);
            starts_.push_back(static_cast<std::uint32_t>(postings_.size()));
        }
        postings_.push_back(static_cast<std::uint32_t>(pair));
    }
    // A closing entry, so that the last run also finds its end at starts_[i + 1].
    starts_.push_back(static_cast<std::uint32_t>(postings_.size()));
}

std::pair<const std::uint32_t *, const std::uint32_t *> TrigramIndex::postingsOf(
    std::uint32_t trigram) const {
    const auto found = std::lower_bound(trigrams_.begin(), trigrams_.end(), trigram);
    if (found == trigrams_.end() || *found != trigram) return {nullptr, nullptr};
    const auto i = static_cast<std::size_t>(found - trigrams_.begin());
    return {postings_.data() + starts_[i], postings_.data() + starts_[i + 1]};
}

std::optional<std::size_t> TrigramIndex::bound(std::string_view lowerWord) const {
    const std::vector<std::uint32_t> trigrams = trigramsOfWord(lowerWord);
    if (trigrams.empty()) return std::nullopt;
    std::size_t fewest = postings_.size();
    for (const std::uint32_t trigram : trigrams) {
        const auto [begin, end] = postingsOf(trigram);
        fewest = std::min(fewest, static_cast<std::size_t>(end - begin));
    }
    return fewest;
}

std::optional<std::vector<std::uint32_t>> TrigramIndex::mayHold(std::string_view lowerWord) const {
    const std::vector<std::uint32_t> trigrams = trigramsOfWord(lowerWord);
    if (trigrams.empty()) return std::nullopt;
    std::vector<std::pair<const std::uint32_t *, const std::uint32_t *>> lists;
    for (const std::uint32_t trigram : trigrams) {
        lists.push_back(postingsOf(trigram));
        // A run found in no text rules out all of them: an empty list, not nullopt.
        if (lists.back().first == lists.back().second) return std::vector<std::uint32_t>{};
    }
    // The shortest list first: what is left only shrinks.
    std::sort(lists.begin(), lists.end(),
              [](const auto &a, const auto &b) { return a.second - a.first < b.second - b.first; });
    std::vector<std::uint32_t> held(lists.front().first, lists.front().second);
    std::vector<std::uint32_t> kept;
    for (std::size_t k = 1; k < lists.size() && !held.empty(); ++k) {
        kept.clear();
        const auto [begin, end] = lists[k];
        // With 10 texts held, a list of 161 is searched and one of 160 is merged.
        if (held.size() * 16 < static_cast<std::size_t>(end - begin)) {
            // A few against many: each looked up rather than the many walked.
            const std::uint32_t *from = begin;
            for (const std::uint32_t text : held) {
                // Both lists ascend, so each search can start where the last one stopped.
                from = std::lower_bound(from, end, text);
                if (from == end) break;
                if (*from == text) kept.push_back(text);
            }
        } else {
            std::set_intersection(held.begin(), held.end(), begin, end, std::back_inserter(kept));
        }
        held.swap(kept);
    }
    return held;
}

}  // namespace wexpost
