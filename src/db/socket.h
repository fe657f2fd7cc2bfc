// A TCP connection with deadlines, for the clients that speak their wire
// protocol themselves (ClickHouse, HiveServer2).
//
// Every call waits at most the time-out given at connection (none when it
// is zero or less), so that a silent server ends in an error instead of a
// hang. Errors name host and port: "127.0.0.1:9000: connection refused".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace cddl::db {

class TcpSocket {
 public:
  // Resolves `host` and connects to the first address that answers, within
  // `timeoutSeconds`. Throws Error naming host and port.
  static std::unique_ptr<TcpSocket> Connect(const std::string& host, int64_t port,
                                            int64_t timeoutSeconds);
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Sends all of `data`.
  void WriteAll(std::string_view data);
  // Reads at least one and at most `size` bytes. Throws Error when the
  // server closed the connection, on failure and after the time-out.
  size_t ReadSome(char* buffer, size_t size);
  // Reads exactly `size` bytes.
  void ReadExact(char* buffer, size_t size);

  // "host:port", as errors name the peer.
  const std::string& Peer() const { return peer_; }

 private:
  TcpSocket(int fd, std::string peer, int64_t timeoutSeconds)
      : fd_(fd), peer_(std::move(peer)), timeoutSeconds_(timeoutSeconds) {}
  // Waits until the socket is ready for `events`; throws after the time-out.
  void await(short events, std::string_view doing);
  [[noreturn]] void fail(std::string_view doing, int error) const;

  int fd_;
  std::string peer_;
  int64_t timeoutSeconds_;
};

}  // namespace cddl::db
