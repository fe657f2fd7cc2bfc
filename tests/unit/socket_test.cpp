#include "db/socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/error.h"
#include "error_of.h"

namespace cddl::db {
namespace {

// A local TCP socket on 127.0.0.1 and a port of the kernel's choosing; with
// `listening` false it only holds the port, so connecting there is refused.
class Listener {
 public:
  explicit Listener(bool listening = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (listening && ::listen(fd_, 8) != 0) ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("bind or listen");
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int64_t Port() const { return port_; }
  std::string Peer() const { return "127.0.0.1:" + std::to_string(port_); }

  // The next connection, or -1 when none comes: the bound only keeps a
  // broken test from hanging on a client that never connected.
  int Accept() {
    pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, 30000) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int64_t port_ = 0;
};

void SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Waits until the client closes its end, so that the peer stays silent
// for as long as the client listens.
void AwaitClose(int fd) {
  char byte;
  while (::recv(fd, &byte, 1, 0) > 0) {
  }
}

// Runs `peer` on the next accepted connection in a thread of its own, then
// closes that connection.
std::jthread Serve(Listener& listener, std::function<void(int)> peer) {
  return std::jthread([&listener, peer = std::move(peer)] {
    int fd = listener.Accept();
    if (fd < 0) return;
    peer(fd);
    ::close(fd);
  });
}

TEST(TcpSocket, ARefusedConnectionNamesHostAndPort) {
  Listener bound(/*listening=*/false);
  EXPECT_EQ(ErrorOf([&] { TcpSocket::Connect("127.0.0.1", bound.Port(), 5); }),
            bound.Peer() + ": cannot connect: connection refused");
}

TEST(TcpSocket, InvalidPortsAreRefusedBeforeResolving) {
  struct Case {
    std::string host;
    int64_t port;
  };
  for (const Case& c : std::vector<Case>{{"127.0.0.1", 0},
                                         {"127.0.0.1", -1},
                                         {"127.0.0.1", 65536},
                                         {"127.0.0.1", int64_t{1} << 40},
                                         {"no-such-host.invalid", 0}}) {
    std::string peer = c.host + ":" + std::to_string(c.port);
    EXPECT_EQ(ErrorOf([&] { TcpSocket::Connect(c.host, c.port, 5); }), peer + ": invalid port");
  }
}

TEST(TcpSocket, ReadExactGathersSeveralSmallWrites) {
  Listener listener;
  const std::vector<std::string> pieces{"he", "llo", ", ", "w", "orld", "!", "tail"};
  std::jthread peer = Serve(listener, [&](int fd) {
    for (const std::string& piece : pieces) {
      SendAll(fd, piece);
      // Apart in time, so that each piece arrives on its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    AwaitClose(fd);
  });
  auto socket = TcpSocket::Connect("127.0.0.1", listener.Port(), 5);
  EXPECT_EQ(socket->Peer(), listener.Peer());
  std::string greeting(13, '\0');
  socket->ReadExact(greeting.data(), greeting.size());
  EXPECT_EQ(greeting, "hello, world!");
  // ReadSome takes no more than it is asked for; ReadExact the rest.
  char tail[4];
  size_t n = socket->ReadSome(tail, 1);
  ASSERT_EQ(n, 1u);
  socket->ReadExact(tail + 1, 3);
  EXPECT_EQ(std::string_view(tail, 4), "tail");
  // A read of nothing returns at once.
  socket->ReadExact(tail, 0);
}

TEST(TcpSocket, WriteAllSendsMoreThanTheSocketBuffers) {
  Listener listener;
  std::string data(8 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  std::string received;
  std::jthread peer = Serve(listener, [&](int fd) {
    std::vector<char> buffer(1 << 16);
    while (received.size() < data.size()) {
      ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      received.append(buffer.data(), static_cast<size_t>(n));
    }
    SendAll(fd, "done");
    AwaitClose(fd);
  });
  auto socket = TcpSocket::Connect("127.0.0.1", listener.Port(), 5);
  socket->WriteAll(data);
  char answer[4];
  socket->ReadExact(answer, sizeof answer);
  EXPECT_EQ(std::string_view(answer, 4), "done");
  socket.reset();
  peer.join();
  EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes";
}

TEST(TcpSocket, ASilentPeerEndsInTheTimeOut) {
  struct Case {
    std::string name;
    std::string sent;  // before the peer falls silent
  };
  for (const Case& c : std::vector<Case>{{"nothing sent", ""}, {"part sent", "ab"}}) {
    SCOPED_TRACE(c.name);
    Listener listener;
    std::jthread peer = Serve(listener, [&](int fd) {
      SendAll(fd, c.sent);
      AwaitClose(fd);
    });
    auto socket = TcpSocket::Connect("127.0.0.1", listener.Port(), 1);
    char buffer[4];
    EXPECT_EQ(ErrorOf([&] { socket->ReadExact(buffer, sizeof buffer); }),
              listener.Peer() + ": read: no answer within 1 s");
  }
}

TEST(TcpSocket, APeerThatNeverAcceptsIsSilentToo) {
  // The kernel completes the connection on the listening socket's behalf.
  Listener listener;
  auto socket = TcpSocket::Connect("127.0.0.1", listener.Port(), 1);
  char byte;
  EXPECT_EQ(ErrorOf([&] { socket->ReadSome(&byte, 1); }),
            listener.Peer() + ": read: no answer within 1 s");
}

TEST(TcpSocket, APeerThatGoesAwayMidRead) {
  struct Case {
    std::string name;
    std::string sent;
    bool reset;  // closes with a reset instead of an orderly close
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"closes at once", "", false, "read: the server closed the connection"},
           {"closes after part", "abc", false, "read: the server closed the connection"},
           {"resets", "", true, "read: connection reset by peer"},
       }) {
    SCOPED_TRACE(c.name);
    Listener listener;
    std::jthread peer = Serve(listener, [&](int fd) {
      SendAll(fd, c.sent);
      if (c.reset) {
        linger abort{.l_onoff = 1, .l_linger = 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
    });
    auto socket = TcpSocket::Connect("127.0.0.1", listener.Port(), 5);
    peer.join();  // gone before the client reads
    char buffer[10];
    EXPECT_EQ(ErrorOf([&] { socket->ReadExact(buffer, sizeof buffer); }),
              listener.Peer() + ": " + c.error);
    if (!c.sent.empty()) EXPECT_EQ(std::string_view(buffer, c.sent.size()), c.sent);
  }
}

}  // namespace
}  // namespace cddl::db
