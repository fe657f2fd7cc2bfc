// A HiveServer2 session as a db::Connection: TCLIService over Thrift's
// binary protocol, on a plain socket, SASL (PLAIN or GSSAPI) or HTTP.
//
// Each statement runs on an operation of its own: ExecuteStatement
// (asynchronous), GetOperationStatus every 200 ms until a final state,
// GetResultSetMetadata, FetchResults of at most 1000 rows until a batch
// comes back empty (servers always answer hasMoreRows = false, so it says
// nothing), CloseOperation. Values are read from the columnar row sets of
// protocol V6; NULL reads as nullopt. HiveServer2 binds nothing on the
// server: bound values are written into the statement, backslash-escaped.
//
// Failures: a statement that fails before its first row (the execute, the
// status polls, the result schema, or the wire meanwhile) throws Error of
// kind Statement, "Error while executing query: <the server's status>"
// when the server said why; a failed fetch throws Error of kind Wire.
// Connecting throws Error of kind Connect in the client's words, naming
// the server. The session is closed when the connection goes, unless the
// wire has failed.
//
// Interrupt leaves the wire alone: the statement stops at its next status
// poll or row, and the session can still be closed as the connection goes
// (a session on an HTTP server outlives a dropped socket).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/hive/zookeeper.h"

namespace cddl::db::hive {

enum class Mode {
  NoSasl,        // binary transport, no SASL
  Plain,         // binary transport, SASL PLAIN
  Kerberos,      // binary transport, SASL GSSAPI
  HttpBasic,     // HTTP, Authorization: Basic
  HttpKerberos,  // HTTP, Authorization: Negotiate
};

struct HiveOptions {
  Mode mode = Mode::Plain;
  // The Kerberos modes: the service principal, "service/host".
  std::string principal;
};

// Rows per FetchResults request and the pause between status polls.
inline constexpr int64_t kFetchRows = 1000;
inline constexpr std::chrono::milliseconds kPollInterval{200};
// The one-character password sent when none is configured: the session
// request never carries an empty one.
inline constexpr std::string_view kPlaceholderPassword = "x";

class HiveConnection : public Connection {
 public:
  // Connects and opens a session with protocol V6. An empty user name
  // becomes DefaultUserName(), an empty password kPlaceholderPassword.
  static std::unique_ptr<HiveConnection> Open(const ConnectParams& params,
                                              const HiveOptions& options);
  // Tries the servers registered under /<ns> of the ZooKeeper ensemble
  // params.host in random order with SASL PLAIN; the first that opens a
  // session is used. Throws Error "no Hive server is registered in the
  // specified Zookeeper namespace <ns>" or "all Hive servers of the
  // specified Zookeeper namespace <ns> are unavailable".
  static std::unique_ptr<HiveConnection> Discover(const ConnectParams& params,
                                                  const std::string& zooKeeperNamespace);
  ~HiveConnection() override;

  std::string QuoteIdentifier(std::string_view name) const override;
  const Dialect& SqlDialect() const override;

  // The server the session is on, "host:port" or "host:port/cliservice".
  const std::string& Peer() const;
  // The host and port the session was opened to (in zk mode, those
  // ZooKeeper named).
  const ServerAddress& Server() const { return server_; }
  // Whether a transport failure left the session unusable.
  bool Broken() const;

 protected:
  std::unique_ptr<Rows> execute(std::string_view sql, std::span<const Param> args) override;
  // Outside the access layer: its statements go unreported.
  bool reportsStatements() const override { return false; }

 public:
  // The session's wire and handles, shared with the open results.
  struct Session;

 private:
  HiveConnection(std::unique_ptr<Session> session, ServerAddress server);
  std::shared_ptr<Session> session_;
  ServerAddress server_;
};

namespace tcli {
class TColumn;
}

// One column of a FetchResults row set as texts, NULL as nullopt; empty
// for a column of no type this client reads.
std::vector<std::optional<std::string>> DecodeColumn(const tcli::TColumn& column);

// HiveQL's quoting: backslash escapes inside quoted text.
const Dialect& HiveDialect();

// The operating system account's full name (its record's first
// comma-separated field, spaces removed), else its login name. Throws
// Error "Can't determine the username" when there is no account record.
std::string DefaultUserName();
// The same from the record's fields.
std::string UserNameFromAccount(std::string_view fullNameField, std::string_view login);

// One line for a failed status: the message, SQLState and error code,
// with line breaks as spaces.
std::string StatusLine(std::string_view message, std::string_view sqlState, int32_t errorCode);

}  // namespace cddl::db::hive
