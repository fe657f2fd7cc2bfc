/*
 * Converts between Unix seconds, calendar fields and fixed-layout texts. DaysFromCivil and
 * CivilFromSeconds are integer arithmetic on the Gregorian calendar and know no zone; the local
 * offset comes from localtime_r. Parsing yields bare fields, which FromLocalCivil can turn into an
 * instant. The parsers refuse fields out of range, while DaysFromCivil and FromLocalCivil carry
 * them into the next unit.
 */
#include "common/time.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace cddl {
namespace {

// Rounds towards negative infinity where C++ division rounds towards zero: -1 / 12 gives -1, not
// 0. Dates before an era's start depend on it.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

bool IsLeap(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// `month` must be 1 to 12, as it indexes the table; ReadDate checks that before it calls.
int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Seconds east of UTC in effect at that instant, or 0 when localtime_r cannot convert it.
int32_t LocalOffset(int64_t unix) {
  time_t t = static_cast<time_t>(unix);
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

// Reads exactly `width` digits at `pos`.
bool Digits(std::string_view text, size_t pos, size_t width, int64_t& out) {
  if (pos + width > text.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// Reads only the first ten bytes, so callers must check what follows. `civil` is written only once
// the whole date has proved valid.
bool ReadDate(std::string_view text, CivilTime& civil) {
  int64_t year, month, day;
  // The size test comes before the first direct index; Digits checks its own bounds.
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  civil.year = year;
  civil.month = static_cast<int>(month);
  civil.day = static_cast<int>(day);
  return true;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Normalise the month first so that callers may add months freely.
  int64_t m0 = month - 1;
  // Month 14 of 2023 has m0 = 13 and becomes February 2024; month 0 has m0 = -1 and becomes
  // December of the year before.
  year += FloorDiv(m0, 12);
  m0 -= FloorDiv(m0, 12) * 12;
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before.
  int64_t y = m0 < 2 ? year - 1 : year;
  int64_t m = m0 + 1;
  int64_t era = FloorDiv(y, 400);
  int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0. The 153 stands for the days in five months from March: 1
  // April gives (153 * 1 + 2) / 5 = 31.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, and 719468 the days from 1 March of year 0 to 1 January 1970,
  // which therefore comes out as 0.
  return era * 146097 + doe - 719468;
}

CivilTime CivilFromSeconds(int64_t seconds) {
  // The remainder first: within a day of the lowest instant, days * 86400
  // is out of range.
  int64_t rest = seconds % 86400;
  int64_t days = seconds / 86400;
  // Division rounded towards zero, so instants before 1970 need a day borrowed: -1 becomes day -1
  // with 86399 seconds, 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  int64_t z = days + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term keeps day 146096, the era's
  // final leap day, in year 399 instead of 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March as 0, the inverse of the formula in DaysFromCivil: day 30 gives 0 (March)
  // and day 31 gives 1 (April).
  int64_t mp = (5 * doy + 2) / 153;
  CivilTime civil;
  civil.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  civil.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  civil.year = yoe + era * 400 + (civil.month <= 2 ? 1 : 0);
  civil.hour = static_cast<int>(rest / 3600);
  civil.minute = static_cast<int>(rest / 60 % 60);
  civil.second = static_cast<int>(rest % 60);
  return civil;
}

Time Time::Now() {
  auto now = std::chrono::system_clock::now();
  return Local(std::chrono::duration_cast<std::chrono::seconds>(
                   now.time_since_epoch())
                   .count());
}

Time Time::Local(int64_t unix) { return Time{unix, LocalOffset(unix)}; }

bool Time::IsLocalZoneName(std::string_view abbreviation, int64_t year) {
  // Winter and summer on either side of the equator: the zone's names in
  // effect then, as localtime_r gives them, without touching the
  // process-wide zone state.
  for (int month : {1, 7}) {
    time_t t = static_cast<time_t>(DaysFromCivil(year, month, 1) * 86400 + 12 * 3600);
    struct tm tm {};
    if (localtime_r(&t, &tm) != nullptr && tm.tm_zone != nullptr && abbreviation == tm.tm_zone)
      return true;
  }
  return false;
}

Time Time::FromLocalCivil(const CivilTime& c) {
  // The wall clock read as if it were UTC. Fields out of range carry over here, so hour 24 means
  // midnight of the next day.
  int64_t wall = DaysFromCivil(c.year, c.month, c.day) * 86400 +
                 c.hour * 3600 + c.minute * 60 + c.second;
  // The offset depends on the instant; two steps settle it across a change
  // of daylight-saving time.
  int32_t offset = LocalOffset(wall);
  offset = LocalOffset(wall - offset);
  return Time{wall - offset, offset};
}

std::optional<CivilTime> ParseDate(std::string_view text) {
  CivilTime civil;
  // The exact length refuses trailing text, which ReadDate would not notice.
  if (text.size() != 10 || !ReadDate(text, civil)) return std::nullopt;
  return civil;
}

std::optional<CivilTime> ParseDateTime(std::string_view text) {
  CivilTime civil;
  int64_t hour, minute, second;
  // The length test runs first, so the fixed positions up to 18 exist.
  if (text.size() < 19 || !ReadDate(text, civil) || text[10] != ' ' ||
      !Digits(text, 11, 2, hour) || text[13] != ':' ||
      !Digits(text, 14, 2, minute) || text[16] != ':' ||
      !Digits(text, 17, 2, second))
    return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  if (text.size() > 19) {
    // An optional fraction of a second: a dot and at least one digit.
    if (text[19] != '.' || text.size() == 20) return std::nullopt;
    for (size_t i = 20; i < text.size(); ++i)
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // The fraction is checked but dropped: "2024-01-02 03:04:05.9" gives second 5.
  civil.hour = static_cast<int>(hour);
  civil.minute = static_cast<int>(minute);
  civil.second = static_cast<int>(second);
  return civil;
}

std::string FormatDate(const CivilTime& c) {
  // Pads to the widths ParseDate expects, so a date with a year from 0 to 9999 reads back
  // unchanged.
  return fmt::format("{:04d}-{:02d}-{:02d}", c.year, c.month, c.day);
}

std::string FormatDateTime(const CivilTime& c) {
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", c.year,
                     c.month, c.day, c.hour, c.minute, c.second);
}

}  // namespace cddl
