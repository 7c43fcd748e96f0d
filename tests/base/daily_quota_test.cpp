/*
 * Pins down the text forms of the quota ledger and of a single charge, both read strictly: what a
 * formatter writes must parse back to the same value, and near misses must be refused. One sample
 * ledger is the base of the round trip and of the refusal test, which makes small edits to it, so
 * new wording in the sample has to be carried into those edits. The other tests fix the entry
 * limit, the cleaning of key names and the step from seconds since 1970 to a date number.
 */
#include "base/daily_quota.h"

#include <gtest/gtest.h>

#include <string>

namespace wexpost {
namespace {

// The order of the entries matters, d before g before r, because the round trip compares the
// formatted text with this one byte for byte.
const std::string kLedger =
    "wexpost quota\n"
    "day 20261217\n"
    "generation 42\n"
    "d 2:240/5.0 3 1048576\n"
    "g 2:240/1.0 7 2000000\n"
    "r user@example.com 2 50000\n"
    "end\n";

TEST(DailyQuotaTest, LedgerReadsAsWrittenAndWritesAsRead) {
    const auto ledger = parseQuotaLedger(kLedger);
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->day, 20261217u);
    EXPECT_EQ(ledger->generation, 42u);
    EXPECT_FALSE(ledger->closed);
    EXPECT_EQ(ledger->entries.size(), 3u);
    EXPECT_EQ(ledger->entries.at({QuotaKind::ReplyAddress, "user@example.com"}),
              (QuotaUse{2, 50000}));
    EXPECT_EQ(formatQuotaLedger(*ledger), kLedger);

    // The sample is open, so the closed state needs its own round trip; this ledger also shows
    // that one without entries is valid.
    QuotaLedger closed{20261218, 1, true, {}};
    EXPECT_EQ(parseQuotaLedger(formatQuotaLedger(closed)), closed);
}

// The ledger lies in the robot's work directory, yet anything but the
// program's own text is refused: a count read wrong would reopen a quota.
TEST(DailyQuotaTest, RefusesEveryOtherText) {
    // Replaces the first occurrence of a text that must be in the sample: if find came back with
    // npos, replace would throw std::out_of_range.
    const auto changed = [](std::string from, std::string to) {
        std::string text = kLedger;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    for (const std::string &text : {
             std::string(), kLedger.substr(0, kLedger.size() - 4),           // cut before "end"
             kLedger.substr(0, kLedger.size() - 1),                          // no last line end
             changed("d 2:240/5.0", "d 2:240/5.0 9"),                        // a word more
             changed("3 1048576", "3  1048576"),                             // two blanks
             changed("3 1048576", "03 1048576"),                             // a leading zero
             changed("3 1048576", "-3 1048576"),                             // a sign
             changed("3 1048576", "3 99999999999999999999999"),              // past 64 bits
             changed("user@example.com", "User@example.com"),                // not a key's name
             changed("g 2:240/1.0 7 2000000\n", ""),                         // fine: still valid
             changed("r user@example.com 2 50000\n", "") + "x",              // after "end"
             changed("g 2:240/1.0", "r zzz"),                                // out of order
             changed("g 2:240/1.0 7 2000000", "d 2:240/5.0 1 1"),            // a key twice
             changed("d 2:240/5.0", "x 2:240/5.0"),                          // no such kind
             changed("day 20261217", "day 20261317"),                        // no 13th month
             changed("generation 42\n", ""),                                 // no generation
             changed("generation 42\n", "generation 42\nclosed\nclosed\n"),  // closed twice
         }) {
        // One edit in the list leaves a valid ledger, as an entry may be missing without harm. It
        // is recognised by its text and must parse, which shows that the other refusals come from
        // their defects and not from editing as such.
        if (text == changed("g 2:240/1.0 7 2000000\n", "")) {
            EXPECT_TRUE(parseQuotaLedger(text)) << text;
            continue;
        }
        EXPECT_FALSE(parseQuotaLedger(text)) << text;
    }
}

TEST(DailyQuotaTest, RefusesALedgerPastItsLimit) {
    QuotaLedger ledger{20261217, 1, false, {}};
    // Fills the ledger exactly to the limit, which must still be read; the key "b" differs from
    // all the "a" keys, so it adds an entry and takes the count one past it.
    for (std::size_t i = 0; i < kQuotaEntryLimit; ++i) {
        std::string key = "a";  // appended: GCC 12 at -O3 warns wrongly of "a" + ...
        key += std::to_string(i);
        ledger.entries[{QuotaKind::ReplyAddress, key}] = {1, 1};
    }
    EXPECT_TRUE(parseQuotaLedger(formatQuotaLedger(ledger)));
    ledger.entries[{QuotaKind::ReplyAddress, "b"}] = {1, 1};
    EXPECT_FALSE(parseQuotaLedger(formatQuotaLedger(ledger)));
}

TEST(DailyQuotaTest, KeyNamesAreLowerCasePrintableAndBounded) {
    EXPECT_EQ(quotaName("Joe@Example.COM"), "joe@example.com");
    // The blank, the tab, DEL and the byte 0x80 each turn into one question mark. A blank left in
    // a key would split its ledger line into one word too many.
    EXPECT_EQ(quotaName("a b\tc\x7f\x80"), "a?b?c??");
    EXPECT_EQ(quotaName(std::string(300, 'x')), std::string(kQuotaNameCapacity, 'x'));
}

TEST(DailyQuotaTest, ChargeReadsOnlyAsWritten) {
    const QuotaCharge charge{20261217, {QuotaKind::Gateway, "2:240/1.0"}, {1, 61440}};
    EXPECT_EQ(formatQuotaCharge(charge), "20261217 g 2:240/1.0 1 61440");
    EXPECT_EQ(parseQuotaCharge(formatQuotaCharge(charge)), charge);
    // The faults in turn: a count missing, a word too many, a day of seven digits, a kind in upper
    // case, a key in upper case, a signed number, and no text at all.
    for (const char *text :
         {"20261217 g 2:240/1.0 1", "20261217 g 2:240/1.0 1 61440 x", "2026121 g 2:240/1.0 1 61440",
          "20261217 G 2:240/1.0 1 61440", "20261217 r A@b 1 1", "20261217 r a@b 1 +1", ""})
        EXPECT_FALSE(parseQuotaCharge(text)) << text;
}

TEST(DailyQuotaTest, DayIsTheUtcDate) {
    EXPECT_EQ(quotaDay(0), 19700101u);
    // 1798761600 is 20819 whole days of 86400 seconds, so the two stamps lie one second apart on
    // either side of midnight.
    EXPECT_EQ(quotaDay(1798761599), 20261231u);  // 23:59:59 UTC
    EXPECT_EQ(quotaDay(1798761600), 20270101u);
}

}  // namespace
}  // namespace wexpost
