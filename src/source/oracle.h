// The Oracle source. A rule's database is the name of the service to read:
// the first rule's service is checked by InitDB (the login's schema, the
// server's version banner, whether it is a container database); Build reads
// each rule's service in turn from the data dictionary. Column lines never
// fail and never change the column.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "source/base.h"

namespace cddl {

class OracleSource : public DBSource {
 public:
  explicit OracleSource(const Config& config) : DBSource(config) {}

  void InitDB() override;
  std::vector<std::string> Databases() override;
  std::vector<SampleRow> Sample(const std::string& database, const std::string& schema,
                                const std::string& table, int64_t count) override;
  std::vector<std::string> Schemas(const std::string& database) override;
  std::vector<std::string> Tables(const std::string& database,
                                  const std::string& schema) override;

  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule& rule) override;

 protected:
  CatalogRecords readCatalog(const Time& now) override;
  // Only primary keys are read; their constraint type P stands as the name
  // (snapshots of earlier builds name them PRIMARY).
  void markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const override;
  // Logs in to the service and checks the session with the banner query.
  std::unique_ptr<db::Connection> openConnection(const std::string& service) override;
  const AggregateDialect& aggregateDialect() const override;

 protected:
  std::map<std::string, std::string> snapshotFacts() override;
  void restoreFacts(const std::map<std::string, std::string>& facts) override;

 private:
  // Reads one rule's tables, their creation times, columns and primary-key
  // columns from the current service.
  void readRule(const TableRule& rule);

  // "service\nowner\ntable" of every table read so far.
  std::unordered_set<std::string> readTables_;

  std::string dbVersion;  // the first line of the version banner
  bool cdbMode = false;   // a container database
  std::string cdbName;
};

}  // namespace cddl
