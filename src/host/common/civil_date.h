// A day of the calendar as the log's readers name it, YYYY-MM-DD, and the
// few sums on days that `stats` needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wexpost::host {

struct CivilDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    auto operator<=>(const CivilDate &) const = default;
};

// The day `days` days after 1970-01-01 (before it for a negative count), by
// the proleptic Gregorian calendar. Arithmetic alone: a signal handler may
// call it.
CivilDate civilFromDays(long long days) noexcept;

// "YYYY-MM-DD"; nullopt for anything else.
std::optional<CivilDate> parseCivilDate(std::string_view text);

// "YYYY-MM-DD".
std::string formatCivilDate(const CivilDate &date);

// The day `days` days after `date` (before it for a negative count), by the
// proleptic Gregorian calendar.
CivilDate addDays(const CivilDate &date, int days);

// The first day of `--since`: "YYYY-MM-DD"; "today"; "yesterday"; or "Nd",
// the last N days with today (1d is today, 7d today and the six days before).
// nullopt for anything else.
std::optional<CivilDate> parseSince(std::string_view text, const CivilDate &today);

// Today in local time.
CivilDate localToday();

}  // namespace wexpost::host
