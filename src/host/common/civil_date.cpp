/*
 * Computes with calendar dates by turning them into day numbers counted from 1970-01-01 and back,
 * and reads and prints them as text. addDays() goes through both conversions, so month ends and
 * leap years need no care elsewhere; parseSince() builds on it for relative dates and falls back
 * to parseCivilDate().
 */
#include "host/common/civil_date.h"

#include <cstdio>
#include <ctime>

#include "base/decimal.h"

namespace wexpost::host {
namespace {

// Days since 1970-01-01: H. Hinnant's days_from_civil (civilFromDays() is
// its inverse).
long long daysFromCivil(const CivilDate &date) {
    const long long month = date.month;
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    const long long year = date.year - (month <= 2 ? 1 : 0);
    // Division truncates towards zero, so negative years are shifted to round down: year -1 gives
    // era -1, not 0.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the era is 4, the year of it 369 and the day of the year 306: 584388 + 135080
    // - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

CivilDate civilFromDays(long long days) noexcept {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // The corrections take out the leap days. On the last day of an era, 146096, the final term
    // keeps the result at 399 instead of 400.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

std::optional<CivilDate> parseCivilDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Checking the digits first keeps signs and blanks away from parseDecimal().
    for (const std::size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
    const CivilDate date{static_cast<int>(parseDecimal(text.substr(0, 4))),
                         static_cast<int>(parseDecimal(text.substr(5, 2))),
                         static_cast<int>(parseDecimal(text.substr(8, 2)))};
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
    return date;
}

std::string formatCivilDate(const CivilDate &date) {
    char text[16];
    // The remainders bound the width of each field, so the text fits the buffer; year 12024 would
    // print as 2024.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100,
                  date.day % 100);
    return text;
}

CivilDate addDays(const CivilDate &date, int days) {
    return civilFromDays(daysFromCivil(date) + days);
}

std::optional<CivilDate> parseSince(std::string_view text, const CivilDate &today) {
    if (text == "today") return today;
    if (text == "yesterday") return addDays(today, -1);
    // Six characters at most leave five digits, which fit an int.
    if (text.size() >= 2 && text.size() <= 6 && text.back() == 'd') {
        const std::string_view digits = text.substr(0, text.size() - 1);
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        const int days = static_cast<int>(parseDecimal(digits));
        if (days < 1) return std::nullopt;
        // Today counts as the first day: "1d" is today and "7d" is six days back.
        return addDays(today, 1 - days);
    }
    return parseCivilDate(text);
}

CivilDate localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace wexpost::host
