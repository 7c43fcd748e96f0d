/*
 * Writes quota ledgers and charges as text and reads back just the spelling that the writers
 * produce. An entry and a charge share four words, written by keyAndUse and read by readKeyAndUse,
 * so a change to one needs the same change in the other. Parsing splits lines strictly into words,
 * checks numbers and days, and refuses the whole text at the first mismatch instead of returning
 * part of it.
 */
#include "base/daily_quota.h"

#include <charconv>
#include <vector>

#include "base/ascii.h"

namespace wexpost {
namespace {

constexpr std::string_view kFirstLine = "wexpost quota\n";
constexpr std::string_view kLastLine = "end\n";

template <typename Number>
bool whole(std::string_view text, Number &number) {
    // A leading zero is refused so that each number has one spelling: "0" passes, "07" does not.
    // from_chars then refuses signs for the unsigned types used here, reports overflow as an
    // error, and must stop exactly at the end of the text.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

bool validDay(std::uint32_t day) {
    // For 20261217, dividing by 100 gives 202612, whose last two digits are the month 12; the
    // remainder 17 is the date.
    const std::uint32_t month = day / 100 % 100;
    const std::uint32_t date = day % 100;
    return day >= 19700101 && day <= 99991231 && month >= 1 && month <= 12 && date >= 1 &&
           date <= 31;
}

std::optional<QuotaKind> kindOf(std::string_view word) {
    if (word == "d") return QuotaKind::Direct;
    if (word == "g") return QuotaKind::Gateway;
    if (word == "r") return QuotaKind::ReplyAddress;
    return std::nullopt;
}

// "KIND NAME MAILS BYTES", the part an entry and a charge share.
std::string keyAndUse(const QuotaKey &key, const QuotaUse &use) {
    // The enumerators' values are the letters themselves, so the cast yields the word that kindOf
    // reads back.
    std::string text(1, static_cast<char>(key.kind));
    text += ' ';
    text += key.name;
    text += ' ';
    text += std::to_string(use.mails);
    text += ' ';
    text += std::to_string(use.bytes);
    return text;
}

// The words of a line split at single blanks; an empty word (two blanks, a
// blank at either end) makes the line invalid.
std::optional<std::vector<std::string_view>> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(' ', start);
        // For the last word end is npos, and the huge length is clamped to the rest of the line.
        // An empty line gives an empty word at once and is refused.
        const std::string_view word = line.substr(start, end - start);
        if (word.empty()) return std::nullopt;
        words.push_back(word);
        if (end == std::string_view::npos) return words;
        start = end + 1;
    }
}

// The caller must have checked that four words are there. On failure key is untouched, but use may
// already hold a count that was read.
bool readKeyAndUse(const std::string_view *words, QuotaKey &key, QuotaUse &use) {
    const std::optional<QuotaKind> kind = kindOf(words[0]);
    // quotaName leaves its own results unchanged, so a name that differs from its quotaName has
    // capitals, unprintable characters or too many characters, and was not written by the
    // formatter.
    if (!kind || quotaName(words[1]) != words[1] || !whole(words[2], use.mails) ||
        !whole(words[3], use.bytes))
        return false;
    key = QuotaKey{*kind, std::string(words[1])};
    return true;
}

}  // namespace

std::uint32_t quotaDay(std::time_t time) {
    std::tm parts{};
    // A time that cannot be converted gives day 0, which validDay refuses when the text is read
    // back.
    if (::gmtime_r(&time, &parts) == nullptr) return 0;
    // tm_year counts from 1900 and tm_mon from 0: 126, 11 and 17 give 20261217.
    return static_cast<std::uint32_t>((parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 +
                                      parts.tm_mday);
}

std::string quotaName(std::string_view address) {
    std::string name = toLowerAscii(address.substr(0, kQuotaNameCapacity));
    // Bytes above 127 are caught whether char is signed or not: they are negative and below the
    // blank, or else above '~'.
    for (char &c : name)
        if (c <= ' ' || c > '~') c = '?';
    return name;
}

std::string formatQuotaLedger(const QuotaLedger &ledger) {
    std::string text(kFirstLine);
    text += "day " + std::to_string(ledger.day) + "\n";
    text += "generation " + std::to_string(ledger.generation) + "\n";
    if (ledger.closed) text += "closed\n";
    // The map iterates in key order, by kind and then name, which is the order parseQuotaLedger
    // insists on.
    for (const auto &[key, use] : ledger.entries) text += keyAndUse(key, use) + "\n";
    text += kLastLine;
    return text;
}

std::optional<QuotaLedger> parseQuotaLedger(std::string_view text) {
    // The size check keeps the subtraction below from wrapping around.
    if (!text.starts_with(kFirstLine) || !text.ends_with(kLastLine) ||
        text.size() < kFirstLine.size() + kLastLine.size())
        return std::nullopt;
    text = text.substr(kFirstLine.size(), text.size() - kFirstLine.size() - kLastLine.size());
    QuotaLedger ledger;
    std::size_t number = 0;
    // The key of the previous entry. It points into the map, whose nodes stay in place as further
    // entries are added.
    const QuotaKey *last = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const auto words = wordsOf(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (!words) return std::nullopt;
        ++number;
        if (number == 1) {
            if (words->size() != 2 || (*words)[0] != "day" || !whole((*words)[1], ledger.day) ||
                !validDay(ledger.day))
                return std::nullopt;
        } else if (number == 2) {
            if (words->size() != 2 || (*words)[0] != "generation" ||
                !whole((*words)[1], ledger.generation))
                return std::nullopt;
        } else if (number == 3 && words->size() == 1 && (*words)[0] == "closed") {
            ledger.closed = true;
        } else {
            QuotaKey key;
            QuotaUse use;
            if (words->size() != 4 || !readKeyAndUse(words->data(), key, use)) return std::nullopt;
            // Sorted and each once: a key cannot be read twice with two counts.
            if ((last != nullptr && !(*last < key)) || ledger.entries.size() >= kQuotaEntryLimit)
                return std::nullopt;
            // Keys arrive in ascending order, so the end is the right hint and each insertion
            // takes constant time.
            last = &ledger.entries.emplace_hint(ledger.entries.end(), std::move(key), use)->first;
        }
    }
    // Both the day and the generation are required; a ledger without entries is valid.
    if (number < 2) return std::nullopt;
    return ledger;
}

std::string formatQuotaCharge(const QuotaCharge &charge) {
    return std::to_string(charge.day) + " " + keyAndUse(charge.key, charge.use);
}

std::optional<QuotaCharge> parseQuotaCharge(std::string_view text) {
    const auto words = wordsOf(text);
    QuotaCharge charge;
    // The count of five words is checked first, because readKeyAndUse takes the four words behind
    // the day without a check of its own.
    if (!words || words->size() != 5 || !whole((*words)[0], charge.day) || !validDay(charge.day) ||
        !readKeyAndUse(words->data() + 1, charge.key, charge.use))
        return std::nullopt;
    return charge;
}

}  // namespace wexpost
