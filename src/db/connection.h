// The database access layer: one seam between the sources and the wire.
//
// A Connection runs a statement with bound values and gives a Rows cursor:
// the result's column names, then rows of values that tell NULL (nullopt)
// from an empty text. Every statement goes through Connection::Query, the
// one place that expands list-valued bound values, times the statement and
// reports it on standard output when it fails or is slow. Each wire protocol
// is one subclass (mysql.cpp, pgsql.cpp, ...) with a static
// Open(const ConnectParams&); tests may subclass it too, answering
// statements from a table.
//
// Failures throw Error: connecting fails with the client's own text (kind
// Connect), a statement with the server's text (kind Statement), a result
// broken off or unreadable as kind Wire. No report and no error ever
// carries the password.
//
// A connection is used by one thread at a time; only Interrupt, Interrupted
// and RowsRead may be called from another thread while it runs a statement.
// Reports from connections on several threads come out line by line, never
// mixed.
#pragma once

#include <atomic>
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

// Where and as whom to connect; the same record for every client.
struct ConnectParams {
  std::string host;
  int64_t port = 0;
  std::string user;
  std::string password;
  // Empty: the server's default database for the user.
  std::string database;
  // Seconds to wait for the server to accept the connection and to answer
  // each read; 0 or less waits without limit.
  int64_t timeoutSeconds = 0;
};

// A bound value. A list stands for a parenthesised list of bound values;
// an empty list matches no row.
using Param = std::variant<std::string, int64_t, std::vector<std::string>>;

// What the placeholder scanner and the literal writer must know of a
// dialect's quoting. Text between single or double quotes or backquotes,
// and comments ("-- ..." to the end of the line, "/* ... */"), never hold
// a placeholder.
struct Dialect {
  // Inside quotes a backslash escapes the next character (MySQL,
  // ClickHouse, Hive); elsewhere a quote is escaped only by doubling it.
  bool backslashEscapes = false;
  // [name] is a quoted identifier (SQL Server).
  bool bracketIdentifiers = false;
  // Text literals are written N'...' (SQL Server's Unicode text).
  bool nationalText = false;
};

// A forward-only cursor over one result. Values are views valid until the
// next call of Next().
//
// A row callback must not send statements on the connection whose result
// it is reading: results may stream from the wire (MySQL), and the
// connection is busy until the last row has been read.
class Rows {
 public:
  virtual ~Rows() = default;
  const std::vector<std::string>& Columns() const { return columns_; }
  // Advances to the next row; false at the end. Throws Error when the
  // connection fails mid-result.
  virtual bool Next() = 0;
  // The value of column i of the current row; nullopt for NULL. Throws
  // Error when the result has no column i.
  std::optional<std::string_view> Get(size_t i) const;
  // The position of the column named `name` (in any letter case); throws
  // Error naming the column when the result has none. Look each column up
  // once per result, not once per row.
  size_t Index(std::string_view name) const;

 protected:
  // Column i of the current row, i already checked.
  virtual std::optional<std::string_view> value(size_t i) const = 0;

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
  // The dialect's quoting, for finding placeholders and writing literals.
  virtual const Dialect& SqlDialect() const;

  // Where statement reports go; standard output unless a test says else.
  // Interrupted statements and those of clients that do not report
  // (reportsStatements) are never reported.
  static void SetReportStream(std::ostream* out);

  // Ends the statement running on this connection, from another thread:
  // the running Query throws soon after, without a report (the failure is
  // the interrupter's doing, not the server's). The connection is of no
  // further use. Harmless when no statement runs.
  void Interrupt();
  bool Interrupted() const { return interrupted_.load(std::memory_order_acquire); }
  // Rows read over this connection so far, for a progress display.
  uint64_t RowsRead() const { return rowsRead_.load(std::memory_order_relaxed); }

 protected:
  // Runs a statement whose list values are already expanded: `sql` has one
  // "?" per element of `args`, each a text or an integer.
  virtual std::unique_ptr<Rows> execute(std::string_view sql,
                                        std::span<const Param> args) = 0;
  // Makes a read or write blocked on the wire fail at once (by shutting
  // the socket down; never by closing it, which the reading thread still
  // uses). Called from another thread. Without it the statement stops at
  // its next row.
  virtual void interruptWire() {}
  // Whether failed and slow statements go to the report stream: the
  // access layer's clients report them; a source's own client, outside
  // that layer, leaves its statements unreported.
  virtual bool reportsStatements() const { return true; }

 private:
  std::atomic<bool> interrupted_{false};
  std::atomic<uint64_t> rowsRead_{0};
};

// Writes a failure to connect on the report stream, in the layer's words.
// Clients only throw theirs (kind Connect); the source's connect seam,
// which knows whether its kind reports them, calls this.
void ReportConnectFailure(std::string_view error);

// Rewrites `sql` so that each list-valued "?" becomes "(?, ?, ...)", or
// "(NULL)" for an empty list, and flattens the values to match. Throws
// Error when there are more placeholders than values.
std::string ExpandListParams(std::string_view sql, std::span<const Param> args,
                             const Dialect& dialect, std::vector<Param>& flat);

// Calls `onPlaceholder(index)` for each "?" outside quoted text, quoted
// identifiers and comments of the dialect, and copies the rest; what it
// appends replaces the mark.
std::string ReplacePlaceholders(
    std::string_view sql, const Dialect& dialect,
    const std::function<void(size_t index, std::string& out)>& onPlaceholder);

// Writes a bound value into a statement: a text or an integer, never a
// list (ExpandListParams flattens those first).
using LiteralWriter = std::function<void(const Param& value, std::string& out)>;

// The statement with each placeholder replaced by its value as a literal,
// for clients without server-side binding. Throws Error when the counts of
// placeholders and values differ.
std::string InlineParams(std::string_view sql, std::span<const Param> args,
                         const Dialect& dialect, const LiteralWriter& write);

// A value as a literal of the dialect: an integer in decimal; a text in
// single quotes (N'...' where the dialect says), each quote doubled, or
// each quote and backslash preceded by a backslash in a dialect with
// backslash escapes.
void AppendLiteral(const Param& value, const Dialect& dialect, std::string& out);

}  // namespace cddl::db
