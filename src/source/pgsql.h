// The PostgreSQL source: lists the server's databases, then reads the base
// tables, columns and key columns of each database that a rule names from
// that database's information_schema, one connection at a time, with what
// the server's own catalog adds: partitioning, unlogged tables, and unique
// indexes as keys. Column lines never fail.
#pragma once

#include <memory>
#include <string>

#include "source/base.h"

namespace cddl {

class PostgreSQLSource : public DBSource {
 public:
  explicit PostgreSQLSource(const Config& config);

  std::vector<std::string> Databases() override;
  std::vector<SampleRow> Sample(const std::string& database,
                                const std::string& schema,
                                const std::string& table, int64_t count) override;
  std::vector<std::string> Schemas(const std::string& database) override;
  std::vector<std::string> Tables(const std::string& database,
                                  const std::string& schema) override;

  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    return PropertyMap{{"decoding.plugin.name", "pgoutput"}};
  }

 protected:
  CatalogRecords readCatalog(const Time& now) override;
  // The server names a primary key "<table>_pkey" unless told otherwise
  // (snapshots of earlier builds name it PRIMARY).
  void markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const override;
  std::unique_ptr<db::Connection> openConnection(const std::string& database) override;
  const AggregateDialect& aggregateDialect() const override;
};

}  // namespace cddl
