// HiveServer2 discovery through ZooKeeper: each running server registers
// an ephemeral child of /<namespace> named
// "serverUri=host:port;version=V;sequence=N".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cddl::db::hive {

struct ServerAddress {
  std::string host;
  int64_t port = 0;
};

// The server a child's name registers: its "serverUri" piece. Reading
// stops at the first piece without "=" and at a serverUri that is not
// host:port; nullopt when no non-empty host and decimal port came before.
std::optional<ServerAddress> ParseServerNode(std::string_view name);

// The children of `path` on the ZooKeeper ensemble `hosts` ("h1:p1,h2:p2"),
// in the server's order. The ZooKeeper client's own log goes to our log
// files. Throws Error "cannot read <path> from ZooKeeper <hosts>: <reason>"
// when no ZooKeeper server answers within `timeoutSeconds` (0 or less: no
// limit) or the node cannot be listed.
std::vector<std::string> ListZooKeeperChildren(const std::string& hosts, const std::string& path,
                                               int64_t timeoutSeconds);

}  // namespace cddl::db::hive
