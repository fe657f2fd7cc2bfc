// The MySQL client protocol, on MariaDB Connector/C: MySQL, MariaDB and
// TiDB servers.
//
// One MySQLConnection is one session over TCP, in utf8mb4, with connect,
// read and write timeouts. Bound values are inlined as escaped literals
// (the text protocol has no server-side binding worth a round trip here);
// results are streamed row by row, never buffered whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/connection.h"

struct st_mysql;

namespace cddl::db {

class MySQLConnection : public Connection {
 public:
  // Connects and logs in. Throws Error of kind Connect with the client's
  // own text (which never holds the password).
  static std::unique_ptr<MySQLConnection> Open(const ConnectParams& params);

  // `name` in backquotes, each backquote inside doubled.
  std::string QuoteIdentifier(std::string_view name) const override;
  // Backslash escapes inside quotes, backquoted identifiers.
  const Dialect& SqlDialect() const override;

  // Whether the server is MariaDB, whose catalog renders column defaults
  // as SQL literals rather than as bare values.
  bool IsMariaDB() const { return mariaDB_; }
  // The server's version text, such as "10.11.6-MariaDB-0+deb12u1".
  const std::string& ServerVersion() const { return serverVersion_; }

 protected:
  std::unique_ptr<Rows> execute(std::string_view sql,
                                std::span<const Param> args) override;
  void interruptWire() override;

 private:
  // Owns the native handle; its only job is to close it.
  struct HandleCloser {
    void operator()(st_mysql* handle) const;
  };
  using Handle = std::unique_ptr<st_mysql, HandleCloser>;

  explicit MySQLConnection(Handle handle);

  Handle handle_;
  // The session's socket, taken once: another thread may shut it down.
  int socket_ = -1;
  std::string serverVersion_;
  bool mariaDB_ = false;
};

}  // namespace cddl::db
