// A client of ClickHouse's native TCP protocol, written here because no
// packaged C++ client exists on the platform.
//
// It speaks protocol revision 54401, the newest that still gets the
// simplest stream from every server from 18.x to the current ones:
// LowCardinality columns arrive as plain columns, no column carries a
// serialization byte, Progress is three numbers, no Log or ProfileEvents
// packets come, and nothing is compressed.
//
// One session: Hello (client name, version, revision, database, user and
// password as protocol strings, so any character in them works), then per
// statement a Query packet and an empty Data block; the server answers with
// a header block, data blocks, Progress and ProfileInfo, and EndOfStream,
// or with an Exception, which becomes an Error carrying the server's code
// and message. Results stream block by block. Bound values are inlined as
// literals (the protocol at this revision has no parameters).
//
// Every read and write waits at most the time-out of the ConnectParams.
// A broken stream (closed connection, time-out, corrupt data) leaves the
// connection unusable: later statements fail at once instead of misreading.
// No error or report carries the password.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "db/socket.h"

namespace cddl::db {

class ClickHouseConnection : public Connection {
 public:
  static constexpr uint64_t kRevision = 54401;

  // What the server said of itself in its Hello.
  struct ServerInfo {
    std::string name;
    uint64_t major = 0, minor = 0, patch = 0, revision = 0;
    std::string timezone, displayName;
  };

  // Connects and logs in. Throws Error of kind Connect naming host and
  // port for network failures, or with the server's code and message when
  // it refuses the login.
  static std::unique_ptr<ClickHouseConnection> Open(const ConnectParams& params);
  ~ClickHouseConnection() override;

  // `name` in backquotes, each backquote inside doubled.
  std::string QuoteIdentifier(std::string_view name) const override;
  // Backslash escapes inside quotes, backquoted identifiers.
  const Dialect& SqlDialect() const override;

  const ServerInfo& Server() const { return server_; }

  // The stream of one session; defined in connection.cpp.
  class Session;

 protected:
  std::unique_ptr<Rows> execute(std::string_view sql, std::span<const Param> args) override;

 private:
  ClickHouseConnection(std::unique_ptr<Session> session, ServerInfo server);

  std::unique_ptr<Session> session_;
  ServerInfo server_;
};

}  // namespace cddl::db
