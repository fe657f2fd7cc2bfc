// A server on the loopback interface for the clients that read their
// answers off a socket. Every connection gets the current input and then
// the end of the stream, so that the client's own reading (buffering,
// deadlines, short reads) meets the bytes as it would a server's.
// Connections stay open until the next input: closing one with the
// client's request unread would reset it before the client has read.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cddl::fuzz {

class LoopbackServer {
 public:
  // The one server of the process, listening from the first call on.
  static LoopbackServer& Get() {
    static LoopbackServer* server = new LoopbackServer;
    return *server;
  }

  int64_t Port() const { return port_; }

  // Serves `data` to the connections made from now on; ends those of the
  // previous input.
  void Serve(std::string_view data) {
    std::lock_guard lock(mutex_);
    for (int fd : open_) ::close(fd);
    open_.clear();
    data_.assign(data);
  }

 private:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    std::thread([this] { run(); }).detach();
  }

  void run() {
    for (;;) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      // A client that has gone already makes the send fail; that is all.
      for (size_t at = 0; at < data_.size();) {
        ssize_t n = ::send(fd, data_.data() + at, data_.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      ::shutdown(fd, SHUT_WR);
      open_.push_back(fd);
    }
  }

  int listener_ = -1;
  int64_t port_ = 0;
  std::mutex mutex_;
  std::string data_;
  std::vector<int> open_;
};

// Serves the fuzzer's input to the connections made from now on; gives the
// port to connect to.
inline int64_t ServeInput(const uint8_t* data, size_t size) {
  LoopbackServer& server = LoopbackServer::Get();
  server.Serve(std::string_view(reinterpret_cast<const char*>(data), size));
  return server.Port();
}

}  // namespace cddl::fuzz
