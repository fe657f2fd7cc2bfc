#include "source/failure_report.h"

#include <algorithm>
#include <span>

namespace cddl {
namespace {

struct Rules {
  DBSourceType source;
  bool reportsConnectFailures;
  // The failures that end the run with the log line; all others panic.
  std::span<const ErrorKind> logLine;
};

// A Hive run that cannot connect, or whose statement fails, ends with one
// dated line and status 1, as it always has: scripts around the tool may
// rely on the status.
constexpr ErrorKind kHiveLogLine[] = {ErrorKind::Connect, ErrorKind::Statement};

constexpr Rules kRules[] = {
    {DBSourceType::None, false, {}},
    {DBSourceType::MySQL, true, {}},
    {DBSourceType::TiDB, true, {}},
    {DBSourceType::PgSQL, true, {}},
    {DBSourceType::SQLServer, true, {}},
    {DBSourceType::ClickHouse, true, {}},
    {DBSourceType::Oracle, false, {}},
    {DBSourceType::Hive, false, kHiveLogLine},
};

const Rules& RulesOf(DBSourceType source) {
  const Rules* found = std::find_if(std::begin(kRules), std::end(kRules),
                                    [&](const Rules& rules) { return rules.source == source; });
  // A value outside the enumeration is treated as no kind at all.
  return found != std::end(kRules) ? *found : kRules[0];
}

constexpr FailureReport kPanic{FailureForm::Panic, 2};
constexpr FailureReport kLogLine{FailureForm::LogLine, 1};

}  // namespace

FailureReport ReportFor(DBSourceType source, ErrorKind kind) {
  std::span<const ErrorKind> logLine = RulesOf(source).logLine;
  return std::find(logLine.begin(), logLine.end(), kind) != logLine.end() ? kLogLine : kPanic;
}

bool ReportsConnectFailures(DBSourceType source) {
  return RulesOf(source).reportsConnectFailures;
}

}  // namespace cddl
