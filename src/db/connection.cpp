/*
 * Runs SQL statements for the wire clients and rewrites their text on the way. Query expands list
 * values into single placeholders, hands the result to the client's execute and passes each row to
 * the callback, counting and timing as it goes. Expansion, inlining of literals and the rendering
 * for reports all rest on ReplacePlaceholders, so they agree on which question marks count. Lists
 * must be expanded before literals are written. Interrupt sets a flag from another thread, which
 * Query checks at each row and before reporting a failure.
 */
#include "db/connection.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <iostream>
#include <iterator>

#include "common/error.h"
#include "common/status_line.h"
#include "common/text.h"

namespace cddl::db {
namespace {

constexpr std::chrono::milliseconds kSlowStatement{200};

// Shared by all connections, neither owned nor locked: a stream put here must outlive its use and
// be set while no other thread can report.
std::ostream* reportStream = &std::cout;

// How a bound value reads in a statement report.
std::string Render(const Param& param) {
  if (const auto* number = std::get_if<int64_t>(&param)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&param)) {
    std::string out = "'";
    for (char c : *text) {
      if (c == '\'') out += '\'';
      out += c;
    }
    return out + "'";
  }
  return "(...)";
}

std::string ReportedStatement(std::string_view sql, std::span<const Param> flat,
                              const Dialect& dialect) {
  return ReplacePlaceholders(sql, dialect, [&](size_t index, std::string& out) {
    // A report must not throw over a count mismatch, so a placeholder without a value stays a
    // question mark.
    out += index < flat.size() ? Render(flat[index]) : "?";
  });
}

}  // namespace

std::optional<std::string_view> Rows::Get(size_t i) const {
  if (i >= columns_.size())
    throw Error(ErrorKind::Wire,
                fmt::format("result has no column {} (it has {})", i, columns_.size()));
  return value(i);
}

// When several columns match, by the same name or by names differing only in case, the first
// position is returned.
size_t Rows::Index(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (EqualIgnoringCase(columns_[i], name)) return i;
  throw Error(ErrorKind::Wire, fmt::format("result has no column \"{}\"", name));
}

std::string ReplacePlaceholders(
    std::string_view sql, const Dialect& dialect,
    const std::function<void(size_t index, std::string& out)>& onPlaceholder) {
  std::string out;
  out.reserve(sql.size());
  size_t index = 0;
  // Copies sql[from, to) and moves on.
  size_t at = 0;
  auto copyThrough = [&](size_t end) {
    out.append(sql, at, end - at);
    at = end;
  };
  while (at < sql.size()) {
    char c = sql[at];
    if (c == '\'' || c == '"' || c == '`' || (c == '[' && dialect.bracketIdentifiers)) {
      char close = c == '[' ? ']' : c;
      bool escapes = dialect.backslashEscapes && c != '[';
      size_t end = at + 1;
      // Take 'it''s', seven characters: end starts at 1 and stops at the quote at 3; the one at 4
      // doubles it, so the scan resumes at 5, stops at 6 and all 7 are copied.
      for (;; end += 2) {
        while (end < sql.size() && sql[end] != close) end += escapes && sql[end] == '\\' ? 2 : 1;
        // A doubled closing mark stands for itself and the run goes on.
        if (end + 1 >= sql.size() || sql[end + 1] != close) break;
      }
      // An unclosed quote, or a backslash as the last character, leaves end at or past the end of
      // the text; the bound keeps the copy inside it.
      copyThrough(std::min(end + 1, sql.size()));
    } else if (c == '-' && sql.substr(at, 2) == "--") {
      size_t end = sql.find('\n', at);
      copyThrough(end == std::string_view::npos ? sql.size() : end);
    } else if (c == '/' && sql.substr(at, 2) == "/*") {
      size_t end = sql.find("*/", at + 2);
      copyThrough(end == std::string_view::npos ? sql.size() : end + 2);
    } else if (c == '?') {
      onPlaceholder(index++, out);
      ++at;
    } else {
      size_t end = sql.find_first_of("'\"`[-/?", at + 1);
      copyThrough(end == std::string_view::npos ? sql.size() : end);
    }
  }
  return out;
}

std::string ExpandListParams(std::string_view sql, std::span<const Param> args,
                             const Dialect& dialect, std::vector<Param>& flat) {
  flat.clear();
  // With the values 7 and the list (a, b), "x = ? AND y IN ?" becomes "x = ? AND y IN (?, ?)" and
  // flat holds 7, a, b. index counts the marks of the original text, not the new ones.
  std::string expanded = ReplacePlaceholders(sql, dialect, [&](size_t index, std::string& out) {
    if (index >= args.size())
      throw Error(fmt::format("statement has more placeholders than bound values: {}", sql));
    const auto* list = std::get_if<std::vector<std::string>>(&args[index]);
    if (list == nullptr) {
      flat.push_back(args[index]);
      out += '?';
      return;
    }
    if (list->empty()) {
      // IN (NULL) is never true: an empty list matches no row.
      out += "(NULL)";
      return;
    }
    out += '(';
    for (size_t i = 0; i < list->size(); ++i) {
      out += i ? ", ?" : "?";
      flat.emplace_back((*list)[i]);
    }
    out += ')';
  });
  return expanded;
}

void AppendLiteral(const Param& value, const Dialect& dialect, std::string& out) {
  if (const auto* number = std::get_if<int64_t>(&value)) {
    fmt::format_to(std::back_inserter(out), "{}", *number);
    return;
  }
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) throw Error("a list value reached the literal writer unexpanded");
  if (dialect.nationalText) out += 'N';
  out += '\'';
  for (char c : *text) {
    // The text a'b is written a\'b with backslash escapes and a''b without. In the first case
    // backslashes need escaping too, or one at the end of the text would swallow the closing
    // quote.
    if (dialect.backslashEscapes && (c == '\\' || c == '\'')) out += '\\';
    else if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

std::string InlineParams(std::string_view sql, std::span<const Param> args,
                         const Dialect& dialect, const LiteralWriter& write) {
  size_t used = 0;
  std::string out = ReplacePlaceholders(sql, dialect, [&](size_t index, std::string& text) {
    if (index >= args.size())
      throw Error(fmt::format("statement has more placeholders than bound values: {}", sql));
    write(args[index], text);
    used = index + 1;
  });
  if (used != args.size())
    throw Error(fmt::format("statement has fewer placeholders ({}) than bound values ({}): {}",
                            used, args.size(), sql));
  return out;
}

// args bind to question marks from left to right over the whole text, so marks in selection or
// relation take their values before those in condition.
std::string Select::Sql() const {
  std::string sql = fmt::format("SELECT {} FROM {}", selection, relation);
  if (!condition.empty()) sql += fmt::format(" WHERE {}", condition);
  if (!order.empty()) sql += fmt::format(" ORDER BY {}", order);
  return sql;
}

const Dialect& Connection::SqlDialect() const {
  static constexpr Dialect kStandard{};
  return kStandard;
}

void Connection::SetReportStream(std::ostream* out) {
  reportStream = out ? out : &std::cout;
}

void ReportConnectFailure(std::string_view error) {
  WriteLines(*reportStream, fmt::format("failed to initialize database, got error {}\n", error));
}

void Connection::Interrupt() {
  // The flag goes first: when the blocked read fails, Query's catch must already see it, or the
  // failure would be reported as the statement's own.
  interrupted_.store(true, std::memory_order_release);
  interruptWire();
}

void Connection::Query(std::string_view sql, std::span<const Param> args,
                       const std::function<void(const Rows&)>& onRow) {
  std::vector<Param> flat;
  const Dialect& dialect = SqlDialect();
  std::string expanded = ExpandListParams(sql, args, dialect, flat);
  auto start = std::chrono::steady_clock::now();
  int64_t rowCount = 0;
  auto report = [&](std::string_view heading) {
    std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    WriteLines(*reportStream, fmt::format("{}\n[{:.3f}ms] [rows:{}] {}\n", heading,
                                          elapsed.count(), rowCount,
                                          ReportedStatement(expanded, flat, dialect)));
  };
  try {
    std::unique_ptr<Rows> rows = execute(expanded, flat);
    while (rows->Next()) {
      if (Interrupted()) throw Error("the statement was interrupted");
      ++rowCount;
      // Only the thread running the statement writes this counter, so a load and a store do
      // without an atomic increment.
      rowsRead_.store(rowsRead_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      onRow(*rows);
    }
  } catch (const Error& error) {
    // An interrupted statement did not fail on its own: whoever stopped it
    // reports what made it do so.
    if (!Interrupted() && reportsStatements()) report(fmt::format("[error] {}", error.what()));
    throw;
  }
  // The time includes what onRow spent on the rows, so a slow callback can make a statement count
  // as slow.
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed >= kSlowStatement && reportsStatements())
    report(fmt::format("[SLOW SQL >= {}ms]", kSlowStatement.count()));
  VLOG(1) << fmt::format("[{:.3f}ms] [rows:{}] {}", elapsed.count(), rowCount,
                         ReportedStatement(expanded, flat, dialect));
}

void Connection::Query(const Select& select,
                       const std::function<void(const Rows&)>& onRow) {
  Query(select.Sql(), select.args, onRow);
}

}  // namespace cddl::db
