// The SQL Server client of the access layer, on FreeTDS db-lib (TDS 7.4).
//
// TdsConnection is one login to one database of an instance. User,
// password and database travel in the login record, never in a statement.
// db-lib has no server-side binding: bound values are written into the
// statement as N'...' literals by the shared literal writer. Results are
// read row by row as UTF-8 text.
//
// Errors name host:port and the server's message (or db-lib's, when the
// server sent none); never the password.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/connection.h"

struct tds_dblib_dbprocess;

namespace cddl::db {

class TdsConnection : public Connection {
 public:
  // Logs in; throws Error of kind Connect on failure. FreeTDS's environment
  // overrides (TDSHOST, TDSPORT, TDSVER, FREETDSCONF, FREETDS) are cleared
  // first, so that the configured host and port are the ones used. Logins
  // from several threads take turns: db-lib's time-outs are settings of
  // the whole process.
  static std::unique_ptr<TdsConnection> Open(const ConnectParams& params);

  // [name], each "]" inside doubled.
  std::string QuoteIdentifier(std::string_view name) const override;
  // Bracketed identifiers, N'...' text, no backslash escapes.
  const Dialect& SqlDialect() const override;

  // Owns the native handle; its only job is to close it.
  struct HandleCloser {
    void operator()(tds_dblib_dbprocess* handle) const;
  };
  using Handle = std::unique_ptr<tds_dblib_dbprocess, HandleCloser>;

 protected:
  std::unique_ptr<Rows> execute(std::string_view sql, std::span<const Param> args) override;
  void interruptWire() override;

 private:
  TdsConnection(Handle handle, std::string peer);

  Handle handle_;
  std::string peer_;  // "host:port", as errors name it
  // The connection's socket, taken once: another thread may shut it down.
  int socket_ = -1;
};

// "[name]" with each "]" doubled.
std::string TdsQuoteIdentifier(std::string_view name);

}  // namespace cddl::db
