/*
 * Lists the children of a ZooKeeper node over a short-lived session, and parses a child's name
 * into host and port. ListZooKeeperChildren opens a client handle and sleeps on a condition
 * variable until Watch, called from the client's own thread, reports that the session is connected
 * or lost. It then makes one synchronous request; the handle, once open, is closed on every way
 * out.
 */
#include "db/hive/zookeeper.h"

#include <fmt/format.h>
#include <glog/logging.h>
#include <stdio.h>
#include <zookeeper/zookeeper.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/error.h"

namespace cddl::db::hive {
namespace {

// ZooKeeper's session time-out, milliseconds.
constexpr int kSessionTimeoutMs = 1000;

// The ZooKeeper client logs through a C stream, from its own threads: this
// stream hands each line to our logger instead of standard error.
ssize_t WriteLog(void*, const char* data, size_t size) {
  static std::mutex mutex;
  // Holds an unfinished line until a later call brings its newline: "a\nb" logs "a" and keeps "b".
  static std::string pending;
  std::lock_guard lock(mutex);
  pending.append(data, size);
  for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
    if (end > 0) LOG(INFO) << "zookeeper: " << std::string_view(pending).substr(0, end);
    pending.erase(0, end + 1);
  }
  // Reports all bytes as taken; a smaller count would be a write error to the stream.
  return static_cast<ssize_t>(size);
}

void RouteZooKeeperLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    cookie_io_functions_t functions{nullptr, WriteLog, nullptr, nullptr};
    if (FILE* stream = fopencookie(nullptr, "w", functions)) {
      // Line buffering passes each line on at its newline rather than when the buffer fills. The
      // stream is never closed, as the client goes on writing to it.
      setvbuf(stream, nullptr, _IOLBF, 0);
      zoo_set_log_stream(stream);
    }
    zoo_set_debug_level(ZOO_LOG_LEVEL_INFO);
  });
}

struct SessionState {
  std::mutex mutex;
  std::condition_variable changed;
  int state = 0;
};

void Watch(zhandle_t*, int type, int state, const char*, void* context) {
  if (type != ZOO_SESSION_EVENT) return;
  auto* session = static_cast<SessionState*>(context);
  std::lock_guard lock(session->mutex);
  // Changed under the mutex, so the waiting thread cannot miss it between testing its condition
  // and falling asleep.
  session->state = state;
  session->changed.notify_all();
}

// Refuses signs as well, so "-1" never reaches from_chars, which would accept it.
bool IsDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<ServerAddress> ParseServerNode(std::string_view name) {
  std::string host, port;
  size_t start = 0;
  // For "serverUri=h1:10000;version=3" the pieces start at 0 and 19. After the last piece start is
  // name.size() + 1, which ends the loop.
  while (start <= name.size()) {
    size_t end = name.find(';', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view piece = name.substr(start, end - start);
    size_t equals = piece.find('=');
    if (equals == std::string_view::npos) break;
    if (piece.substr(0, equals) == "serverUri") {
      std::string_view uri = piece.substr(equals + 1);
      size_t colon = uri.find(':');
      // A second colon is refused, and so are bare IPv6 addresses.
      if (colon == std::string_view::npos || uri.find(':', colon + 1) != std::string_view::npos)
        break;
      host = uri.substr(0, colon);
      port = uri.substr(colon + 1);
    }
    start = end + 1;
  }
  if (host.empty() || !IsDecimal(port)) return std::nullopt;
  int64_t number = 0;
  auto [rest, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // Digits alone can still overflow int64_t, which from_chars reports as an error.
  if (error != std::errc() || rest != port.data() + port.size()) return std::nullopt;
  return ServerAddress{host, number};
}

std::vector<std::string> ListZooKeeperChildren(const std::string& hosts, const std::string& path,
                                               int64_t timeoutSeconds) {
  auto fail = [&](std::string_view reason) -> Error {
    return Error(fmt::format("cannot read {} from ZooKeeper {}: {}", path, hosts, reason));
  };
  RouteZooKeeperLog();
  SessionState session;
  zhandle_t* handle = zookeeper_init(hosts.c_str(), Watch, kSessionTimeoutMs, nullptr, &session, 0);
  if (handle == nullptr) throw fail(fmt::format("cannot start the client: {}", strerror(errno)));
  // Declared after session and so destroyed before it: the client must stop calling Watch while
  // the SessionState still exists.
  struct Closer {
    zhandle_t* handle;
    ~Closer() { zookeeper_close(handle); }
  } closer{handle};

  {
    // The block releases the mutex before the request below, so that Watch can take it meanwhile.
    std::unique_lock lock(session.mutex);
    auto connected = [&] { return session.state == ZOO_CONNECTED_STATE; };
    // Expired and failed sessions cannot recover, so they end the wait; while the client is still
    // trying servers, it goes on.
    auto over = [&] {
      return connected() || session.state == ZOO_EXPIRED_SESSION_STATE ||
             session.state == ZOO_AUTH_FAILED_STATE;
    };
    if (timeoutSeconds > 0)
      session.changed.wait_for(lock, std::chrono::seconds(timeoutSeconds), over);
    else
      session.changed.wait(lock, over);
    if (!connected())
      throw fail(timeoutSeconds > 0
                     ? fmt::format("no ZooKeeper server answered within {} s", timeoutSeconds)
                     : std::string("the session ended"));
  }

  String_vector children{0, nullptr};
  int rc = zoo_get_children(handle, path.c_str(), 0, &children);
  if (rc != ZOK) throw fail(zerror(rc));
  std::vector<std::string> out;
  out.reserve(children.count);
  for (int32_t i = 0; i < children.count; ++i) out.emplace_back(children.data[i]);
  // Frees the client's array only after the names have been copied into out.
  deallocate_String_vector(&children);
  return out;
}

}  // namespace cddl::db::hive
