#include "db/connection.h"

#include <fmt/format.h>

#include <iostream>

#include "common/error.h"

namespace cddl::db {
namespace {

constexpr std::chrono::milliseconds kSlowStatement{200};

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

std::string ReportedStatement(std::string_view sql, std::span<const Param> flat) {
  return ReplacePlaceholders(sql, [&](size_t index, std::string& out) {
    out += index < flat.size() ? Render(flat[index]) : "?";
  });
}

}  // namespace

std::string ReplacePlaceholders(
    std::string_view sql,
    const std::function<void(size_t index, std::string& out)>& onPlaceholder) {
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  size_t index = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      out += c;
    } else if (c == '?') {
      onPlaceholder(index++, out);
    } else {
      out += c;
    }
  }
  return out;
}

std::string ExpandListParams(std::string_view sql, std::span<const Param> args,
                             std::vector<Param>& flat) {
  flat.clear();
  std::string expanded = ReplacePlaceholders(sql, [&](size_t index, std::string& out) {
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

std::string Select::Sql() const {
  std::string sql = fmt::format("SELECT {} FROM {}", selection, relation);
  if (!condition.empty()) sql += fmt::format(" WHERE {}", condition);
  if (!order.empty()) sql += fmt::format(" ORDER BY {}", order);
  return sql;
}

void Connection::SetReportStream(std::ostream* out) {
  reportStream = out ? out : &std::cout;
}

void Connection::ReportConnectFailure(std::string_view error) {
  *reportStream << fmt::format("failed to initialize database, got error {}\n", error)
                << std::flush;
}

void Connection::Query(std::string_view sql, std::span<const Param> args,
                       const std::function<void(const Rows&)>& onRow) {
  std::vector<Param> flat;
  std::string expanded = ExpandListParams(sql, args, flat);
  auto start = std::chrono::steady_clock::now();
  int64_t rowCount = 0;
  auto report = [&](std::string_view heading) {
    std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    *reportStream << fmt::format("{}\n[{:.3f}ms] [rows:{}] {}\n", heading,
                                 elapsed.count(), rowCount,
                                 ReportedStatement(expanded, flat))
                  << std::flush;
  };
  try {
    std::unique_ptr<Rows> rows = execute(expanded, flat);
    while (rows->Next()) {
      ++rowCount;
      onRow(*rows);
    }
  } catch (const Error& error) {
    report(fmt::format("[error] {}", error.what()));
    throw;
  }
  if (std::chrono::steady_clock::now() - start >= kSlowStatement)
    report(fmt::format("[SLOW SQL >= {}ms]", kSlowStatement.count()));
}

void Connection::Query(const Select& select,
                       const std::function<void(const Rows&)>& onRow) {
  Query(select.Sql(), select.args, onRow);
}

}  // namespace cddl::db
