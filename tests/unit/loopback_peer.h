// A peer on loopback for the clients that speak their wire protocol
// themselves: it serves one connection with a function of its socket.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace cddl::testing {

// Accepts one connection and runs `serve` on its socket in a thread of its
// own; what `serve` returns (what it read) is Received().
class Peer {
 public:
  explicit Peer(std::function<std::string(int fd)> serve) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, serve] {
      int fd = accept(listener_, nullptr, nullptr);
      received_ = serve(fd);
      close(fd);
    });
  }
  ~Peer() {
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int Port() const { return port_; }
  const std::string& Received() {
    thread_.join();
    return received_;
  }

 private:
  int listener_;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
};

// Up to `n` bytes: fewer when the client closes first.
inline std::string ReadN(int fd, size_t n) {
  std::string out(n, '\0');
  size_t at = 0;
  while (at < n) {
    ssize_t got = read(fd, out.data() + at, n - at);
    if (got <= 0) break;
    at += static_cast<size_t>(got);
  }
  out.resize(at);
  return out;
}

}  // namespace cddl::testing
