// The PostgreSQL client of the database access layer, on libpq.
//
// PgConnection is one connection to one database of a server. Statements
// go through Connection::Query: each "?" outside quoted text becomes $1,
// $2, ... and every bound value travels as text (integers as decimal text),
// so outside text never becomes part of a statement. Results come back as
// text, row by row as they arrive (libpq's single-row mode), so reading a
// large result overlaps its transfer and never holds it whole; SQL NULL is
// nullopt.
//
// Opening fails with libpq's own message (the password is never part of
// it); a statement fails with the server's message, or with libpq's when
// the connection broke, or after the timeout when the server went silent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "db/connection.h"

struct pg_conn;
struct pg_result;

namespace cddl::db {

namespace detail {
struct ResultDeleter {
  void operator()(pg_result* result) const;
};
using ResultPtr = std::unique_ptr<pg_result, ResultDeleter>;
}  // namespace detail

class PgConnection : public Connection {
 public:
  // Owns the native handle; its only job is to close it.
  struct HandleCloser {
    void operator()(pg_conn* handle) const;
  };
  using Handle = std::unique_ptr<pg_conn, HandleCloser>;

  // Connects to params.database; throws Error of kind Connect with libpq's
  // message on failure. Without a database the server picks the one named
  // after the user, which a read-only login rarely has: when that one does
  // not exist, "postgres" and then "template1" are tried, as PostgreSQL's
  // own tools pick a maintenance database.
  static std::unique_ptr<PgConnection> Open(const ConnectParams& params);

  // PgQuoteIdentifier.
  std::string QuoteIdentifier(std::string_view name) const override;

 protected:
  std::unique_ptr<Rows> execute(std::string_view sql,
                                std::span<const Param> args) override;
  void interruptWire() override;

 private:
  class StreamedRows;

  PgConnection(Handle handle, int64_t timeoutSeconds);
  // Waits until the server sends something; throws Error after the timeout.
  void awaitReadable();
  // The statement's next result (one row in single-row mode), or null
  // after the last.
  detail::ResultPtr nextResult();
  // Reads the statement's remaining results; throws Error with the first
  // failure among them.
  void finishStatement();

  Handle handle_;
  int64_t timeoutSeconds_;
  // The connection's socket, taken once: another thread may shut it down.
  int socket_ = -1;
};

// The connection string in libpq's key/value form. Every value is quoted,
// so a blank, a quote or a backslash in it stays part of the value and
// cannot start another parameter.
std::string PgConnInfo(const ConnectParams& params);

// A value between single quotes, with each single quote and backslash
// preceded by a backslash.
std::string PgQuoteConnValue(std::string_view value);

// "name" with each double quote doubled: an identifier of the dialect.
std::string PgQuoteIdentifier(std::string_view name);

// The statement with its "?" marks (outside quoted text) numbered $1, $2, ...
std::string PgNumberPlaceholders(std::string_view sql);

}  // namespace cddl::db
