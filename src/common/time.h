// Points in time with the zone they belong to. The current time enters every
// computation that needs it as a parameter; only the driver and the sources
// call Time::Now().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cddl {

// A calendar date and wall-clock time, without a zone.
struct CivilTime {
  int64_t year = 1;
  int month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;

  bool operator==(const CivilTime&) const = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back. The day
// number may be out of the month's range: 31 February is 3 March.
int64_t DaysFromCivil(int64_t year, int month, int day);
CivilTime CivilFromSeconds(int64_t seconds);

struct Time {
  // 0001-01-01 00:00:00 UTC, the value of a time the catalog left empty.
  static constexpr int64_t kZeroUnix = -62135596800;

  int64_t unix = kZeroUnix;  // whole seconds since the Unix epoch
  int32_t offset = 0;        // the zone's offset east of UTC, in seconds

  bool IsZero() const { return unix == kZeroUnix; }
  // The wall-clock reading in this time's own zone.
  CivilTime Civil() const { return CivilFromSeconds(unix + offset); }

  // The current time, in the local zone.
  static Time Now();
  // The instant, in the machine's local zone.
  static Time Local(int64_t unix);
  // A wall-clock reading taken in the local zone.
  static Time FromLocalCivil(const CivilTime& civil);
  // Whether `abbreviation` names the local zone in `year`: its standard or
  // its daylight-saving name ("CET", "CEST").
  static bool IsLocalZoneName(std::string_view abbreviation, int64_t year);

  bool operator==(const Time&) const = default;
};

// Strict readers of "YYYY-MM-DD" and "YYYY-MM-DD hh:mm:ss[.fraction]"; they
// refuse impossible dates such as a zero month or day.
std::optional<CivilTime> ParseDate(std::string_view text);
std::optional<CivilTime> ParseDateTime(std::string_view text);

// "YYYY-MM-DD" and "YYYY-MM-DD hh:mm:ss".
std::string FormatDate(const CivilTime& civil);
std::string FormatDateTime(const CivilTime& civil);

}  // namespace cddl
