#include "map/sqlserver.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/time.h"

namespace cddl {
namespace {

enum class Rule { Plain, Float, Decimal };

struct TypeMapping {
  std::string_view name;  // DATA_TYPE, compared as it is
  Rule rule;
  std::string_view corvane;
  std::string_view flink;
};

// tinyint holds 0 to 255: a signed TINYINT would turn values above 127
// negative, so it widens to SMALLINT.
constexpr std::array kTypeMappings{
    TypeMapping{"bit", Rule::Plain, "BOOLEAN", "BOOLEAN"},
    TypeMapping{"tinyint", Rule::Plain, "SMALLINT", "SMALLINT"},
    TypeMapping{"smallint", Rule::Plain, "SMALLINT", "SMALLINT"},
    TypeMapping{"int", Rule::Plain, "INT", "INT"},
    TypeMapping{"bigint", Rule::Plain, "BIGINT", "BIGINT"},
    TypeMapping{"real", Rule::Float, "", ""},
    TypeMapping{"float", Rule::Float, "", ""},
    TypeMapping{"decimal", Rule::Decimal, "", ""},
    TypeMapping{"numeric", Rule::Decimal, "", ""},
    TypeMapping{"money", Rule::Decimal, "", ""},
    TypeMapping{"smallmoney", Rule::Decimal, "", ""},
    TypeMapping{"date", Rule::Plain, "DATE", "DATE"},
    TypeMapping{"time", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"datetime", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"datetime2", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"smalldatetime", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"datetimeoffset", Rule::Plain, "DATETIME", "TIMESTAMP_LTZ(3)"},
};

constexpr std::string_view kFallbackType = "STRING";

const TypeMapping* FindMapping(std::string_view dataType) {
  auto found = std::find_if(kTypeMappings.begin(), kTypeMappings.end(),
                            [&](const TypeMapping& m) { return m.name == dataType; });
  return found == kTypeMappings.end() ? nullptr : &*found;
}

void SetTypes(MappedColumn& mapped, const Column& column, bool decimalV3) {
  const TypeMapping* mapping = FindMapping(column.DATA_TYPE);
  if (mapping == nullptr) {
    mapped.type = mapped.flinkType = kFallbackType;
    return;
  }
  switch (mapping->rule) {
    case Rule::Plain:
      mapped.type = mapping->corvane;
      mapped.flinkType = mapping->flink;
      return;
    case Rule::Float:
      mapped.type = mapped.flinkType = column.NUMERIC_PRECISION <= 24 ? "FLOAT" : "DOUBLE";
      return;
    case Rule::Decimal:
      // Both lines spell the precision and scale Corvane takes: a bare
      // NUMERIC in Flink is DECIMAL(10, 0), which would cut fractions.
      SetDecimal(mapped, ClampDecimal(column.NUMERIC_PRECISION, column.NUMERIC_SCALE, decimalV3));
      mapped.flinkType = mapped.type;
      return;
  }
}

// The text without every pair of parentheses that encloses all of it:
// ((0)) is 0, (getdate()) is getdate(), but (1)+(2) stays. Parentheses
// inside quoted text do not count.
std::string_view StripOuterParentheses(std::string_view text) {
  while (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    int depth = 0;
    bool quoted = false;
    size_t closing = std::string_view::npos;
    for (size_t i = 0; i < text.size() && closing == std::string_view::npos; ++i) {
      char c = text[i];
      if (c == '\'') quoted = !quoted;
      else if (!quoted && c == '(') ++depth;
      else if (!quoted && c == ')' && --depth == 0) closing = i;
    }
    if (closing != text.size() - 1) break;
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// The text of a lone string literal, 'abc' or N'abc', with '' read as ';
// nullopt for anything else (an expression, two literals joined).
std::optional<std::string> StringLiteral(std::string_view text) {
  if (text.starts_with("N'")) text.remove_prefix(1);
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\'') {
      if (i + 2 >= text.size() || text[i + 1] != '\'') return std::nullopt;
      ++i;
    }
    out += text[i];
  }
  return out;
}

enum class Temporal { Date, DateTime, Time, SmallDateTime, DateTimeOffset };

struct TemporalPattern {
  std::string_view dataType;
  Temporal kind;
};
constexpr std::array kTemporalPatterns{
    TemporalPattern{"date", Temporal::Date},
    TemporalPattern{"datetime", Temporal::DateTime},
    TemporalPattern{"datetime2", Temporal::DateTime},
    TemporalPattern{"time", Temporal::Time},
    TemporalPattern{"smalldatetime", Temporal::SmallDateTime},
    TemporalPattern{"datetimeoffset", Temporal::DateTimeOffset},
};

// A strict left-to-right reader of date and time texts.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool Done() const { return at_ == text_.size(); }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  // min to max digits; false when fewer.
  bool Number(int minDigits, int maxDigits, int64_t& out) {
    int count = 0;
    out = 0;
    while (count < maxDigits && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      out = out * 10 + (text_[at_++] - '0');
      ++count;
    }
    return count >= minDigits;
  }
  // An optional fraction of a second: a period or comma and digits.
  bool Fraction() {
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == ',')) {
      ++at_;
      // Skipped, not read as a number: up to 100 digits would overflow one.
      size_t start = at_;
      while (at_ - start < 100 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
        ++at_;
      return at_ > start;
    }
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

bool ReadDate(Reader& in, CivilTime& t) {
  int64_t month, day;
  if (!in.Number(4, 4, t.year) || !in.Take('-') || !in.Number(2, 2, month) || !in.Take('-') ||
      !in.Number(2, 2, day))
    return false;
  if (month < 1 || month > 12 || day < 1) return false;
  // The day must exist in its month: 30 February does not.
  CivilTime check = CivilFromSeconds(DaysFromCivil(t.year, static_cast<int>(month), static_cast<int>(day)) * 86400);
  if (check.month != month) return false;
  t.month = static_cast<int>(month);
  t.day = static_cast<int>(day);
  return true;
}

bool ReadClock(Reader& in, CivilTime& t, bool seconds) {
  int64_t hour, minute, second = 0;
  if (!in.Number(1, 2, hour) || !in.Take(':') || !in.Number(2, 2, minute)) return false;
  if (seconds && (!in.Take(':') || !in.Number(2, 2, second) || !in.Fraction())) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  t.hour = static_cast<int>(hour);
  t.minute = static_cast<int>(minute);
  t.second = static_cast<int>(second);
  return true;
}

// "Z", "+hh:mm" or "-hh:mm" after an optional blank; none is UTC, as the
// server reads a datetimeoffset literal without an offset.
bool ReadOffset(Reader& in, int64_t& seconds) {
  seconds = 0;
  in.Take(' ');
  if (in.Done() || in.Take('Z')) return true;
  int sign = in.Take('+') ? 1 : in.Take('-') ? -1 : 0;
  int64_t hours, minutes;
  if (sign == 0 || !in.Number(2, 2, hours) || !in.Take(':') || !in.Number(2, 2, minutes) ||
      hours > 14 || minutes > 59)
    return false;
  seconds = sign * (hours * 3600 + minutes * 60);
  return true;
}

// The default as the value Corvane takes, or nullopt when it does not read.
std::optional<std::string> ReadTemporalDefault(std::string_view text, Temporal kind) {
  Reader in(text);
  CivilTime t;
  bool ok = false;
  switch (kind) {
    case Temporal::Date:
      ok = ReadDate(in, t) && in.Done();
      return ok ? std::optional(FormatDate(t)) : std::nullopt;
    case Temporal::DateTime:
    case Temporal::SmallDateTime:
      ok = ReadDate(in, t) && in.Take(' ') && ReadClock(in, t, kind == Temporal::DateTime) &&
           in.Done();
      return ok ? std::optional(FormatDateTime(t)) : std::nullopt;
    case Temporal::Time:
      t.year = 1970;
      ok = ReadClock(in, t, true) && in.Done();
      return ok ? std::optional(FormatDateTime(t)) : std::nullopt;
    case Temporal::DateTimeOffset: {
      int64_t offset = 0;
      ok = ReadDate(in, t) && (in.Take('T') || in.Take(' ')) && ReadClock(in, t, true) &&
           ReadOffset(in, offset) && in.Done();
      if (!ok) return std::nullopt;
      // Corvane's DATETIME has no zone: the instant is written in UTC.
      int64_t utc = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 +
                    t.minute * 60 + t.second - offset;
      return FormatDateTime(CivilFromSeconds(utc));
    }
  }
  return std::nullopt;
}

// Sets the default from SQL Server's default text; a NULL default, or an
// unreadable date (getdate() and other expressions), leaves none and lets
// the column take NULL instead.
void SetDefault(MappedColumn& mapped, const Column& column) {
  if (!column.COLUMN_DEFAULT) return;
  if (column.COLUMN_DEFAULT->empty()) {
    mapped.defaultValue = MappedDefault{""};
    return;
  }
  std::string value(StripOuterParentheses(*column.COLUMN_DEFAULT));
  if (std::optional<std::string> text = StringLiteral(value)) value = std::move(*text);
  auto pattern = std::find_if(kTemporalPatterns.begin(), kTemporalPatterns.end(),
                              [&](const TemporalPattern& p) { return p.dataType == column.DATA_TYPE; });
  std::optional<std::string> read;
  if (value == "NULL")
    read = std::nullopt;
  else if (pattern == kTemporalPatterns.end())
    read = std::move(value);
  else
    read = ReadTemporalDefault(value, pattern->kind);
  if (read)
    mapped.defaultValue = MappedDefault{std::move(*read)};
  else
    mapped.nullable = true;
}

}  // namespace

MappedColumn MapSQLServerColumn(const Table&, const Column& column, const MapOptions& options) {
  MappedColumn mapped = MappedOf(column);
  SetTypes(mapped, column, options.decimalV3);
  SetDefault(mapped, column);
  NoteTypeChanges(mapped, column, CommonTypeHints(column.DATA_TYPE));
  return mapped;
}

}  // namespace cddl
