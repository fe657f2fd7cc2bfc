// The TiDB source: the MySQL source with the tidb-cdc connector and the
// placement driver's address for the Flink jobs.
#pragma once

#include "source/mysql.h"

namespace cddl {

class TiDBSource : public MySQLSource {
 public:
  explicit TiDBSource(const Config& config);
  // A source over an already open connection (tests).
  TiDBSource(const Config& config, std::unique_ptr<db::Connection> connection);

  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule& rule) override;

  // The address of the placement driver node that started last.
  std::string pdInstance();

  // When a selected rule leaves the placement driver's address to the
  // cluster, asks for it once, so that a cluster that cannot tell fails the
  // run before any result is written.
  void Settle(const std::vector<const TableRule*>& selecting) override;

 protected:
  std::map<std::string, std::string> snapshotFacts() override;
  void restoreFacts(const std::map<std::string, std::string>& facts) override;

 private:
  // The address last read from the cluster, or from a snapshot.
  std::optional<std::string> pdAddress_;
  bool fromSnapshot_ = false;
};

}  // namespace cddl
