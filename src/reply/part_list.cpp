/*
 * Turns the text of a part list into sorted, merged ranges, writes ranges back as text, and totals
 * their parts and bytes. One bad item between commas rejects the whole list. The totals add up
 * ranges without checking them, so they rely on the merged form to count no part twice.
 */
#include "reply/part_list.h"

#include <algorithm>
#include <limits>

#include "reply/uuencode.h"

namespace wexpost {
namespace {

constexpr std::uint64_t kNoNumber = 0;  // also not a part: parts count from 1

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of `text`, taken off it; one too large for
// 64 bits saturates (it names no part). kNoNumber when no digit stands there.
std::uint64_t takeNumber(std::string_view &text) {
    std::uint64_t number = 0;
    std::size_t digits = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; digits < text.size() && isDigit(text[digits]); ++digits) {
        const auto digit = static_cast<std::uint64_t>(text[digits] - '0');
        // The test comes before the multiplication, which could otherwise wrap round to a valid
        // part number; once at kMax, the number stays there.
        number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
    }
    text.remove_prefix(digits);
    return digits == 0 ? kNoNumber : number;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// One item, "N" or "N-M", whole: the range, or nullopt.
std::optional<PartRange> readItem(std::string_view item, std::uint64_t parts) {
    PartRange range;
    range.first = takeNumber(item);
    range.last = range.first;
    if (!item.empty() && item.front() == '-') {
        item.remove_prefix(1);
        range.last = takeNumber(item);
    }
    // A missing number reads as 0, so "3-" fails as 0 < 3 and "-3" fails on its first number. Text
    // left over, as in "3 - 5", fails too.
    if (!item.empty() || range.first == kNoNumber || range.last < range.first || range.last > parts)
        return std::nullopt;
    return range;
}

}  // namespace

std::optional<PartList> readPartList(std::string_view text, std::uint64_t parts) {
    PartList list;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma, the item is all the remaining text; an empty text or a trailing comma
        // gives an empty item, which is refused.
        const std::optional<PartRange> range = readItem(trimBlanks(text.substr(0, comma)), parts);
        if (!range) return std::nullopt;
        list.push_back(*range);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    std::sort(list.begin(), list.end(),
              [](const PartRange &a, const PartRange &b) { return a.first < b.first; });
    PartList joined;
    for (const PartRange &range : list) {
        // Sorting by first lets each range be compared with the last joined one alone: "5-7,3,6-9"
        // becomes 3 and 5-9. The max keeps 1-9 whole when 2-3 follows.
        if (!joined.empty() && range.first <= joined.back().last + 1)
            joined.back().last = std::max(joined.back().last, range.last);
        else
            joined.push_back(range);
    }
    return joined;
}

std::string formatPartList(const PartList &list) {
    std::string text;
    for (const PartRange &range : list) {
        if (!text.empty()) text += ',';
        text += std::to_string(range.first);
        if (range.last != range.first) text += '-' + std::to_string(range.last);
    }
    return text;
}

std::uint64_t partCount(const PartList &list) {
    std::uint64_t count = 0;
    for (const PartRange &range : list) count += range.last - range.first + 1;
    return count;
}

std::uint64_t listedBytes(const PartPlan &plan, std::uint64_t size, const PartList &list) {
    const std::uint64_t partBytes = plan.linesPerPart * kLineBytes;
    std::uint64_t bytes = 0;
    for (const PartRange &range : list) {
        // Every part but the last carries partBytes; the last what is left.
        const std::uint64_t lastFull = std::min(range.last, plan.parts - 1);
        // The test keeps the unsigned subtraction from wrapping when the range is the last part
        // alone. With 1000 bytes in 3 parts of 450, "2-3" gives 450 here and 100 below.
        if (lastFull >= range.first) bytes += (lastFull - range.first + 1) * partBytes;
        if (range.last == plan.parts) bytes += size - (plan.parts - 1) * partBytes;
    }
    return bytes;
}

}  // namespace wexpost
