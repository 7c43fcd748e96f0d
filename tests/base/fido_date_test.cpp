// Dates of FidoNet messages: packed stamps and the stored date text.
#include "base/fido_date.h"

#include <gtest/gtest.h>

#include <ctime>

namespace wexpost {
namespace {

TEST(DateText, FormatsAndParsesTheStoredForm) {
    struct Case {
        const char *text;
        int year, month, day, hour, minute, second;
    };
    // The seconds are even in all these cases, since a stamp keeps them halved and an odd second
    // would not come back in the formatted text.
    const Case cases[] = {
        {"16 Dec 26  15:53:02", 2026, 12, 16, 15, 53, 2},
        {"01 Jan 80  00:00:00", 1980, 1, 1, 0, 0, 0},
        {"31 Jul 99  23:59:58", 1999, 7, 31, 23, 59, 58},
        {"29 Feb 00  12:30:00", 2000, 2, 29, 12, 30, 0},
    };
    for (const Case &c : cases) {
        std::tm time{};
        // std::tm counts years from 1900 and months from 0, so December 2026 goes in as 126 and
        // 11.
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
    // The day takes the low 5 bits, the month the next 4 and the years since 1980 the rest: 2026
    // gives 46, and 16 + 384 + 23552 is 23952.
    EXPECT_EQ(stamp->date, 16 + 12 * 32 + 46 * 512);
    EXPECT_EQ(stamp->time, 3 + 5 * 32 + 4 * 2048);  // seconds halved, rounded down
}

TEST(DateText, ReadsTheOlderFormWithWeekdayAndNoSeconds) {
    const auto stamp = parseDateText("Wed 16 Dec 26 15:53");
    ASSERT_TRUE(stamp);
    // The formatter knows one form, so the weekday is gone, the seconds left out appear as 00 and
    // two blanks stand before the time.
    EXPECT_EQ(formatDateText(*stamp), "16 Dec 26  15:53:00");
}

TEST(DateText, RefusesWhatIsNoDate) {
    // Besides values out of range, the list holds slips of form: a year of four digits and a time
    // without its colon.
    for (const char *text :
         {"", "16 Dec", "16 Foo 26  15:53:01", "32 Dec 26  15:53:01", "16 Dec 26  24:00:00",
          "16 Dec 26  15:60:00", "16 Dec 2026  15:53:01", "00 Dec 26  15:53:01", "16 Dec 26  1553"})
        EXPECT_FALSE(parseDateText(text)) << text;
    // A stamp can hold values that are no date: all zero bits mean day 0 of month 0, and the
    // second stamp is day 1 of month 13.
    EXPECT_FALSE(formatDateText(DateStamp{0, 0}));
    EXPECT_FALSE(formatDateText(DateStamp{static_cast<std::uint16_t>(1 + 13 * 32), 0}));
}

TEST(DateStamp, PacksLocalDateAndTimeHoldingTheYearAtItsBounds) {
    // The last two numbers of a row are the packed date and time, written as sums of their fields.
    // The years since 1980 have 7 bits, so 127 is the most they hold and 2107 the last year.
    const struct {
        int year, month, day, hour, minute, second;
        std::uint16_t date, time;
    } cases[] = {
        {2024, 3, 15, 13, 45, 58, 15 + 3 * 32 + 44 * 512, 29 + 45 * 32 + 13 * 2048},
        {1980, 1, 1, 0, 0, 0, 1 + 32, 0},
        {2107, 12, 31, 23, 59, 59, 31 + 12 * 32 + 127 * 512, 29 + 59 * 32 + 23 * 2048},
        {1979, 6, 1, 0, 0, 1, 1 + 6 * 32, 0},              // before 1980: held at 1980
        {2150, 6, 1, 0, 0, 1, 1 + 6 * 32 + 127 * 512, 0},  // past 2107: held there
    };
    for (const auto &c : cases) {
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        // Clamping changes the year alone: June 1, 1979 becomes June 1, 1980, and 2150 becomes
        // 2107 with month and day kept. One second past midnight packs to time 0, since 1 / 2
        // rounds down.
        const DateStamp stamp = packDateClamped(local);
        EXPECT_EQ(stamp.date, c.date) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_EQ(stamp.time, c.time) << c.hour << ':' << c.minute << ':' << c.second;
    }
}

}  // namespace
}  // namespace wexpost
