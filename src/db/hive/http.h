// Thrift over HTTP (HiveServer2's "http" transport mode), on libcurl: each
// call is one POST to http://host:port/cliservice carrying the binary
// protocol, with an Authorization header we build (Basic, or Negotiate
// with a fresh Kerberos token) and the cookies the server set, kept in
// memory for the session.
//
// Thrift's own HTTP client can neither add headers nor read cookies.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "db/hive/wire.h"

namespace cddl::db::hive {

struct HttpAuth {
  enum class Kind { Basic, Negotiate };
  Kind kind = Kind::Basic;
  // Basic: sent as given, never in the address.
  std::string user;
  std::string password;
  // Negotiate: the service principal, "service/host".
  std::string principal;
};

class HttpWire : public Wire {
 public:
  // Nothing is sent yet: the first call opens the connection.
  HttpWire(const std::string& host, int64_t port, int64_t timeoutSeconds, HttpAuth auth);
  ~HttpWire() override;
  void Send(std::string_view message) override;
  size_t Receive(uint8_t* buffer, size_t size) override;
  // "host:port/cliservice": messages never carry the credentials.
  const std::string& Peer() const override { return peer_; }

  // The Cookie header value for `cookies`, "a=1; b=2", in name order.
  static std::string CookieHeader(const std::map<std::string, std::string>& cookies);
  // Takes a Set-Cookie header's value into `cookies`: the name is cut at
  // the first "=", the value runs to the first ";". False when the line
  // holds no cookie.
  static bool TakeSetCookie(std::string_view value, std::map<std::string, std::string>& cookies);
  // "Basic " and the Base64 of user:password.
  static std::string BasicHeader(std::string_view user, std::string_view password);
  // "Negotiate " and the Base64 of a context's first token; throws Error
  // for an empty token.
  static std::string NegotiateHeader(std::string_view token);

 private:
  // One POST; the HTTP status, with the reply in reply_.
  long post(std::string_view message, bool withAuthorization);
  std::string authorization();

  struct Curl;
  std::unique_ptr<Curl> curl_;
  std::string url_;
  std::string peer_;
  int64_t timeoutSeconds_;
  HttpAuth auth_;
  std::map<std::string, std::string> cookies_;
  std::string reply_;
  size_t at_ = 0;
};

std::string Base64(std::string_view bytes);

}  // namespace cddl::db::hive
