/*
 * Turns broken-down times into packed DateStamps, and stamps into message date text and back.
 * Packing has one implementation, packDateClamped(); packDate() puts a year check before it, and
 * both the text parser and the clock functions go through packDate(). Unpacking splits the bit
 * fields, refuses those out of range, and hands the rest to the digit writer in the unnamed
 * namespace. Nothing here keeps state between calls.
 */
#include "base/fido_date.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/ascii.h"
#include "base/decimal.h"

namespace wexpost {
namespace {

// The years that the 7 bits of a packed date can hold.
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

constexpr std::array<const char *, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isAlpha(std::string_view word) {
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return !word.empty();
}

// "DD Mon YY  HH:MM:SS" from a broken-down time, every field cut to its last
// two digits. Written digit by digit: every stored reply passes here.
std::string formatDateText(const std::tm &time) {
    // The blanks and colons of this template stay; only the digits and the month name are
    // overwritten, at fixed offsets.
    std::string text = "00 Mon 00  00:00:00";
    const auto putTwoDigits = [&text](std::size_t at, int value) {
        // Values must not be negative, or the characters would fall below '0'; the one caller has
        // checked its fields. Year 126 (2026) gives 26.
        const int digits = value % 100;
        text[at] = static_cast<char>('0' + digits / 10);
        text[at + 1] = static_cast<char>('0' + digits % 10);
    };
    putTwoDigits(0, time.tm_mday);
    text.replace(3, 3, monthName(time.tm_mon));
    putTwoDigits(7, time.tm_year);
    putTwoDigits(11, time.tm_hour);
    putTwoDigits(14, time.tm_min);
    putTwoDigits(17, time.tm_sec);
    return text;
}

}  // namespace

// The cast keeps the index inside the table for a negative month too: -1 becomes 4294967295, whose
// remainder by 12 is 3, "Apr".
const char *monthName(int month) { return kMonths[static_cast<unsigned>(month) % kMonths.size()]; }

std::optional<DateStamp> packDate(const std::tm &time) {
    const int year = time.tm_year + 1900;
    if (year < kFirstYear || year > kLastYear) return std::nullopt;
    return packDateClamped(time);
}

DateStamp packDateClamped(const std::tm &time) {
    const int year = std::clamp(time.tm_year + 1900, kFirstYear, kLastYear) - kFirstYear;
    DateStamp stamp;
    // 16 Dec 2026 gives 16 + 12 * 32 + 46 * 512 = 23952; 15:04:05 gives 2 + 128 + 30720 = 30850,
    // losing the odd second.
    stamp.date = static_cast<std::uint16_t>(time.tm_mday + (time.tm_mon + 1) * 32 + year * 512);
    stamp.time =
        static_cast<std::uint16_t>(time.tm_sec / 2 + time.tm_min * 32 + time.tm_hour * 2048);
    return stamp;
}

std::optional<std::string> formatDateText(DateStamp stamp) {
    std::tm time{};
    time.tm_mday = stamp.date & 0x1F;
    time.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
    time.tm_year = (stamp.date >> 9) + 80;
    time.tm_sec = (stamp.time & 0x1F) * 2;
    time.tm_min = (stamp.time >> 5) & 0x3F;
    time.tm_hour = stamp.time >> 11;
    // A 5-bit day cannot pass 31 and every 7-bit year is valid, so neither needs an upper check. A
    // zero stamp fails here, its month being -1.
    if (time.tm_mday == 0 || time.tm_mon < 0 || time.tm_mon > 11 || time.tm_hour > 23 ||
        time.tm_min > 59 || time.tm_sec > 59)
        return std::nullopt;
    return formatDateText(time);
}

std::optional<DateStamp> parseDateText(std::string_view text) {
    std::vector<std::string_view> parts = splitWords(text, " ");
    if (!parts.empty() && isAlpha(parts.front()) && parts.front().size() == 3)
        parts.erase(parts.begin());  // the weekday of the older form
    if (parts.size() != 4) return std::nullopt;

    std::tm time{};
    const auto day = parseWord(parts[0]);
    const auto year = parseWord(parts[2]);
    int month = -1;
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (equalsIgnoreCase(parts[1], kMonths[i])) month = static_cast<int>(i);
    if (!day || *day < 1 || *day > 31 || month < 0 || !year || *year > 99) return std::nullopt;

    const std::string_view clock = parts[3];
    const std::size_t first = clock.find(':');
    const std::size_t second = clock.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos) return std::nullopt;
    const auto hour = parseWord(clock.substr(0, first));
    const auto minute = parseWord(clock.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
    const auto seconds = second == std::string_view::npos ? std::optional<std::uint16_t>(0)
                                                          : parseWord(clock.substr(second + 1));
    if (!hour || *hour > 23 || !minute || *minute > 59 || !seconds || *seconds > 59)
        return std::nullopt;

    time.tm_mday = *day;
    time.tm_mon = month;
    // 79 becomes 2079 and 80 becomes 1980, so the year always lies in the range that packDate()
    // accepts.
    time.tm_year = *year < 80 ? *year + 100 : *year;
    time.tm_hour = *hour;
    time.tm_min = *minute;
    time.tm_sec = *seconds;
    return packDate(time);
}

DateStamp localDateStamp(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    return packDate(local).value_or(DateStamp{});
}

DateStamp currentDateStamp() { return localDateStamp(std::time(nullptr)); }

}  // namespace wexpost
