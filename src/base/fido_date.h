// Dates of FidoNet messages: the packed DateStamp of the plug-in's records
// and the date text of a stored message ("16 Dec 26  15:04:05", FTS-0001).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "wexpost/host_abi.h"

namespace wexpost {

// The three-letter English name of a month, 0 for January; the month is taken
// modulo 12, so every value names one.
const char *monthName(int month);

// Packs a broken-down local time: date = day + month * 32 + (year - 1980) *
// 512, time = seconds / 2 + minutes * 32 + hours * 2048. Strict: nullopt for a
// year outside 1980 to 2107, which the 7 bits cannot hold.
std::optional<DateStamp> packDate(const std::tm &time);

// The same, holding a year outside 1980 to 2107 at those bounds: a reply is
// dated however wrong the clock.
DateStamp packDateClamped(const std::tm &time);

// "DD Mon YY  HH:MM:SS" (two blanks before the hour); nullopt when the stamp
// holds no valid date (a month outside 1-12, a day of 0, an hour above 23).
std::optional<std::string> formatDateText(DateStamp stamp);

// Reads the FTS-0001 form and the older "Www DD Mon YY HH:MM" form; seconds
// are optional. Two-digit years below 80 are 20xx. nullopt for other text.
std::optional<DateStamp> parseDateText(std::string_view text);

// A point in time as local time, packed; zero when its year cannot be packed.
DateStamp localDateStamp(std::time_t time);

// The current local time, packed.
DateStamp currentDateStamp();

}  // namespace wexpost
