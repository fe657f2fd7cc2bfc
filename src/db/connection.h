// The database access layer: one seam between the sources and the wire.
//
// A Connection runs a statement with bound values and gives a Rows cursor:
// the result's column names, then rows of values that tell NULL (nullopt)
// from an empty text. Every statement goes through Connection::Query, the
// one place that expands list-valued bound values, times the statement and
// reports it on standard output when it fails or is slow. Each wire protocol
// is one subclass (mysql.cpp, pgsql.cpp, ...); tests may subclass it too,
// answering statements from a table.
//
// Failures throw Error: connecting fails with the client's own text,
// a statement with the server's text. No report and no error ever carries
// the password.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cddl::db {

// A bound value. A list stands for a parenthesised list of bound values;
// an empty list matches no row.
using Param = std::variant<std::string, int64_t, std::vector<std::string>>;

// A forward-only cursor over one result. Values are views valid until the
// next call of Next().
class Rows {
 public:
  virtual ~Rows() = default;
  const std::vector<std::string>& Columns() const { return columns_; }
  // Advances to the next row; false at the end. Throws Error when the
  // connection fails mid-result.
  virtual bool Next() = 0;
  // The value of column i of the current row; nullopt for NULL.
  virtual std::optional<std::string_view> Get(size_t i) const = 0;

 protected:
  std::vector<std::string> columns_;
};

// A SELECT assembled from its parts; empty parts are left out.
struct Select {
  std::string relation;
  std::string selection = "*";
  std::string condition;  // with "?" for each bound value
  std::vector<Param> args;
  std::string order;

  std::string Sql() const;
};

class Connection {
 public:
  virtual ~Connection() = default;

  // Runs the statement; "?" outside quotes stands for the next bound value.
  // The whole result is read through `onRow`, called once per row with the
  // cursor positioned on it. Throws Error with the server's text.
  void Query(std::string_view sql, std::span<const Param> args,
             const std::function<void(const Rows&)>& onRow);
  void Query(const Select& select,
             const std::function<void(const Rows&)>& onRow);

  // Quotes a name as an identifier of this dialect.
  virtual std::string QuoteIdentifier(std::string_view name) const = 0;

  // Where statement reports go; standard output unless a test says else.
  static void SetReportStream(std::ostream* out);

 protected:
  // Runs a statement whose list values are already expanded: `sql` has one
  // "?" per element of `args`, each a text or an integer.
  virtual std::unique_ptr<Rows> execute(std::string_view sql,
                                        std::span<const Param> args) = 0;

 public:
  // Reports a failure to connect, in the layer's words.
  static void ReportConnectFailure(std::string_view error);
};

// Rewrites `sql` so that each list-valued "?" becomes "(?, ?, ...)", or
// "(NULL)" for an empty list, and flattens the values to match.
std::string ExpandListParams(std::string_view sql, std::span<const Param> args,
                             std::vector<Param>& flat);

// Calls `onPlaceholder(index)` for each "?" outside quoted text and copies
// the rest; what it appends replaces the mark.
std::string ReplacePlaceholders(
    std::string_view sql,
    const std::function<void(size_t index, std::string& out)>& onPlaceholder);

}  // namespace cddl::db
