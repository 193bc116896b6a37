/*
 * Turns a timestamp into UTC seconds and nanoseconds by reading it once from left to right. One
 * cursor, `at`, is shared by `number` and `take`, which move it only on a match, so each step
 * starts where the last ended. Fields are range-checked as they are read, because the calendar
 * arithmetic at the end relies on a valid month and day.
 */
#include "app/core/rfc3339.hpp"

namespace tevo::app {
namespace {

// The number written by the `count` digits at `at`, moving past them; nothing unless all are digits.
std::optional<int> number(std::string_view text, std::size_t& at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char digit = text[at + i];
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  at += count;
  return value;
}

bool take(std::string_view text, std::size_t& at, std::string_view choices) {
  if (at >= text.size() || choices.find(text[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

bool leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// `month` must be 1 to 12, since it indexes the table; the parser checks it first.
int days_in_month(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_since_epoch(int year, int month, int day) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too: January of year 0 has y = -1, giving era -1 and
  // year_of_era 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::optional<Instant> parse_rfc3339(std::string_view text) {
  std::size_t at = 0;
  const auto year = number(text, at, 4);
  if (!year || !take(text, at, "-")) return std::nullopt;
  const auto month = number(text, at, 2);
  if (!month || *month < 1 || *month > 12 || !take(text, at, "-")) return std::nullopt;
  const auto day = number(text, at, 2);
  if (!day || *day < 1 || *day > days_in_month(*year, *month) || !take(text, at, "Tt")) return std::nullopt;
  const auto hour = number(text, at, 2);
  if (!hour || *hour > 23 || !take(text, at, ":")) return std::nullopt;
  const auto minute = number(text, at, 2);
  if (!minute || *minute > 59 || !take(text, at, ":")) return std::nullopt;
  const auto second = number(text, at, 2);
  if (!second || *second > 60) return std::nullopt;

  std::uint32_t nanoseconds = 0;
  if (take(text, at, ".")) {
    const std::size_t first = at;
    // ".25" adds 2 × 100,000,000 and 5 × 10,000,000. After nine digits the scale is 0, so further
    // digits add nothing.
    std::uint32_t scale = 100'000'000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      nanoseconds += static_cast<std::uint32_t>(text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }

  std::int64_t offset = 0;
  if (!take(text, at, "Zz")) {
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
    const int sign = text[at++] == '-' ? -1 : 1;
    const auto offset_hours = number(text, at, 2);
    if (!offset_hours || *offset_hours > 23 || !take(text, at, ":")) return std::nullopt;
    const auto offset_minutes = number(text, at, 2);
    if (!offset_minutes || *offset_minutes > 59) return std::nullopt;
    offset = sign * (*offset_hours * 3600 + *offset_minutes * 60);
  }
  if (at != text.size()) return std::nullopt;

  const bool leap_second = *second == 60;
  // The offset is subtracted: midnight at "+02:00" is 22:00 UTC the day before.
  const std::int64_t seconds = days_since_epoch(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 +
                               (leap_second ? 59 : *second) - offset;
  return Instant{seconds, nanoseconds + (leap_second ? 1'000'000'000U : 0U)};
}

}  // namespace tevo::app
