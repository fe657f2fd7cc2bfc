// The Oracle client of the access layer, on the Oracle Call Interface of
// the user's own Oracle client, loaded at run time (libclntsh.so and its
// versioned names, wherever the library path finds them).
//
// OciConnection is one session with one service. "?" marks become :1, :2,
// ... bound as text; results are read in arrays of rows, as text, with
// DATE columns as "YYYY-MM-DD hh:mm:ss". The session's character sets are
// AL32UTF8 whatever the environment says.
//
// Errors name host:port/service and carry the ORA- message; never the
// password.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace cddl::db {

class OciConnection : public Connection {
 public:
  // Loads the client library on first use, then logs in to the service
  // params.database. Throws Error of kind Connect when no client library
  // can be loaded (saying what to install), when one lacks a function we
  // call, when it is older than 11.2, and when the login fails.
  static std::unique_ptr<OciConnection> Open(const ConnectParams& params);
  ~OciConnection() override;
  OciConnection(const OciConnection&) = delete;
  OciConnection& operator=(const OciConnection&) = delete;

  // "name" with each double quote doubled.
  std::string QuoteIdentifier(std::string_view name) const override;

  struct Handles;

 protected:
  std::unique_ptr<Rows> execute(std::string_view sql, std::span<const Param> args) override;
  // Outside the access layer: its statements go unreported.
  bool reportsStatements() const override { return false; }

 private:
  explicit OciConnection(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

// The connect descriptor for a service at host:port. Throws Error when the
// host or the service holds a character that would change the descriptor
// ("(", ")", "=", quotes, blanks).
std::string OracleDescriptor(std::string_view host, int64_t port, std::string_view service,
                             int64_t timeoutSeconds);

// The library names tried, in order.
std::span<const std::string_view> OracleClientLibraries();

}  // namespace cddl::db
