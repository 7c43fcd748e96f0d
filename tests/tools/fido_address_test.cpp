/*
 * Checks the address and date helpers through tables of texts and expected values, mostly by
 * converting there and back so that parser and formatter are held to each other. Separate lists
 * hold the inputs that must be refused.
 */
#include "fido_address.h"

#include <gtest/gtest.h>

#include "fido_date.h"

namespace wexpost::tool {
namespace {

TEST(ParseAddress, AcceptsFourAndThreePartAddresses) {
    struct Case {
        const char *text;
        NetAddress address;
    };
    // The last two rows are the ends of the 16-bit range; a missing point reads as 0.
    const Case cases[] = {
        {"2:240/500.1", {2, 240, 500, 1}},
        {"2:240/1", {2, 240, 1, 0}},
        {"0:0/0.0", {0, 0, 0, 0}},
        {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
    };
    for (const Case &c : cases) {
        const auto address = parseAddress(c.text);
        ASSERT_TRUE(address) << c.text;
        EXPECT_TRUE(sameAddress(*address, c.address)) << c.text;
        // The formatted text may differ from the input, as 2:240/1 becomes 2:240/1.0, so the
        // addresses are compared and not the strings.
        const auto again = parseAddress(formatAddress(*address));
        ASSERT_TRUE(again) << formatAddress(*address);
        EXPECT_TRUE(sameAddress(*again, *address)) << formatAddress(*address);
    }
    EXPECT_EQ(formatAddress({2, 240, 1, 0}), "2:240/1.0");
    EXPECT_EQ(formatNode({2, 240, 1, 5}), "2:240/1");
}

// Covers missing and empty parts, stray spaces, signs, swapped separators, and 65536, one more
// than 16 bits hold.
TEST(ParseAddress, RejectsAnythingElse) {
    for (const char *text :
         {"", "2", "2:240", "240/1", "2:240/", "2:/1", ":240/1", "2:240/1.", "2:240/1.x", "a:240/1",
          "2:240/1 ", " 2:240/1", "2:65536/1", "2/240:1", "2:240/1.2.3", "-2:240/1", "+2:240/1"})
        EXPECT_FALSE(parseAddress(text)) << '"' << text << '"';
}

TEST(DateText, FormatsAndParsesTheStoredForm) {
    struct Case {
        const char *text;
        int year, month, day, hour, minute, second;
    };
    // The seconds are all even, since a packed time holds only every second one and an odd value
    // would not survive the round trip. The years pin the two-digit reading: 80 and 99 fall in the
    // 1900s, 00 and 26 in the 2000s.
    const Case cases[] = {
        {"16 Dec 26  15:53:02", 2026, 12, 16, 15, 53, 2},
        {"01 Jan 80  00:00:00", 1980, 1, 1, 0, 0, 0},
        {"31 Jul 99  23:59:58", 1999, 7, 31, 23, 59, 58},
        {"29 Feb 00  12:30:00", 2000, 2, 29, 12, 30, 0},
    };
    for (const Case &c : cases) {
        std::tm time{};
        // std::tm counts years from 1900 and months from 0.
        time.tm_year = c.year - 1900;
        time.tm_mon = c.month - 1;
        time.tm_mday = c.day;
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        const auto stamp = packDate(time);
        ASSERT_TRUE(stamp) << c.text;
        EXPECT_EQ(formatDateText(*stamp), c.text);
        const auto parsed = parseDateText(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->date, stamp->date) << c.text;
        EXPECT_EQ(parsed->time, stamp->time) << c.text;
    }
}

TEST(DateText, PacksAsDosDatesDo) {
    const auto stamp = parseDateText("16 Dec 26  04:05:07");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->date, 16 + 12 * 32 + 46 * 512);
    // 04:05:07 gives 3 + 160 + 8192 = 8355; unpacked again it would read 04:05:06.
    EXPECT_EQ(stamp->time, 3 + 5 * 32 + 4 * 2048);  // seconds halved, rounded down
}

TEST(DateText, ReadsTheOlderFormWithWeekdayAndNoSeconds) {
    const auto stamp = parseDateText("Wed 16 Dec 26 15:53");
    ASSERT_TRUE(stamp);
    // The missing seconds count as 0, and the weekday is dropped when the date is written out
    // again.
    EXPECT_EQ(formatDateText(*stamp), "16 Dec 26  15:53:00");
}

TEST(DateText, RefusesWhatIsNoDate) {
    for (const char *text :
         {"", "16 Dec", "16 Foo 26  15:53:01", "32 Dec 26  15:53:01", "16 Dec 26  24:00:00",
          "16 Dec 26  15:60:00", "16 Dec 2026  15:53:01", "00 Dec 26  15:53:01", "16 Dec 26  1553"})
        EXPECT_FALSE(parseDateText(text)) << text;
    // A zero date has day 0 and month 0; the next one, 1 + 13 * 32 = 417, is day 1 of month 13.
    EXPECT_FALSE(formatDateText(DateStamp{0, 0}));
    EXPECT_FALSE(formatDateText(DateStamp{static_cast<std::uint16_t>(1 + 13 * 32), 0}));
}

}  // namespace
}  // namespace wexpost::tool
