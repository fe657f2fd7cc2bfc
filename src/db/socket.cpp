/*
 * Opens a TCP connection by trying a host's resolved addresses in turn, then moves bytes over it.
 * The descriptor stays non-blocking: send and recv are tried first, and poll waits only when they
 * would block. The time-out bounds each wait, not a whole transfer, so one that keeps progressing
 * may last longer. Failures while connecting are thrown as Connect errors, later ones as Wire
 * errors.
 */
#include "db/socket.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/error.h"

namespace cddl::db {
namespace {

std::string Reason(int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return reason;
}

// Milliseconds for poll: 5 gives 5000, while 0 or less gives -1, which waits without limit. The
// cap of one day keeps the product within int.
int WaitMs(int64_t timeoutSeconds) {
  return timeoutSeconds > 0 ? static_cast<int>(std::min<int64_t>(timeoutSeconds, 86400) * 1000)
                            : -1;
}

// Connects one address without blocking longer than the time-out; returns
// the socket, or -1 with errno set.
int ConnectAddress(const addrinfo& address, int64_t timeoutSeconds) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                    address.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
    int n;
    do n = ::poll(&ready, 1, WaitMs(timeoutSeconds));
    while (n < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
    if (n == 0) error = ETIMEDOUT;
    else if (n < 0) error = errno;
    else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) return fd;
    errno = error;
  }
  // close may overwrite errno, which the caller reads for its message.
  int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

std::unique_ptr<TcpSocket> TcpSocket::Connect(const std::string& host, int64_t port,
                                              int64_t timeoutSeconds) {
  std::string peer = fmt::format("{}:{}", host, port);
  if (port <= 0 || port > 65535)
    throw Error(ErrorKind::Connect, fmt::format("{}: invalid port", peer));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); status != 0)
    throw Error(ErrorKind::Connect,
                fmt::format("{}: cannot resolve host: {}", peer, gai_strerror(status)));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  int lastError = ECONNREFUSED;
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    // Each address gets the full time-out: two silent ones at 10 s take about 20 s to fail.
    int fd = ConnectAddress(*address, timeoutSeconds);
    if (fd >= 0) {
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return std::unique_ptr<TcpSocket>(new TcpSocket(fd, peer, timeoutSeconds));
    }
    lastError = errno;
  }
  throw Error(ErrorKind::Connect, fmt::format("{}: cannot connect: {}", peer, Reason(lastError)));
}

TcpSocket::~TcpSocket() { ::close(fd_); }

void TcpSocket::fail(std::string_view doing, int error) const {
  throw Error(ErrorKind::Wire, fmt::format("{}: {}: {}", peer_, doing, Reason(error)));
}

// Also returns when poll reports an error or hang-up; the caller's repeated send or recv then
// meets it. A signal restarts the wait with the full time-out.
void TcpSocket::await(short events, std::string_view doing) {
  pollfd ready{.fd = fd_, .events = events, .revents = 0};
  for (;;) {
    int n = ::poll(&ready, 1, WaitMs(timeoutSeconds_));
    if (n > 0) return;
    if (n == 0)
      throw Error(ErrorKind::Wire,
                  fmt::format("{}: {}: no answer within {} s", peer_, doing, timeoutSeconds_));
    if (errno != EINTR) fail(doing, errno);
  }
}

void TcpSocket::WriteAll(std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a SIGPIPE, which by
    // default ends the process. A partial send just shortens the rest.
    ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      await(POLLOUT, "write");
    } else if (n < 0 && errno != EINTR) {
      fail("write", errno);
    }
  }
}

// `size` must be above zero: recv returns 0 for an empty buffer too, which here reads as a closed
// connection.
size_t TcpSocket::ReadSome(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0)
      throw Error(ErrorKind::Wire,
                  fmt::format("{}: read: the server closed the connection", peer_));
    if (errno == EAGAIN || errno == EWOULDBLOCK) await(POLLIN, "read");
    else if (errno != EINTR) fail("read", errno);
  }
}

// A size of zero returns without touching the socket. If a read throws midway, the bytes already
// taken are gone from the stream.
void TcpSocket::ReadExact(char* buffer, size_t size) {
  while (size > 0) {
    size_t n = ReadSome(buffer, size);
    buffer += n;
    size -= n;
  }
}

}  // namespace cddl::db
