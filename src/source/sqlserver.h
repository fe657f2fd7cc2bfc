// The SQL Server source: lists the instance's databases, then reads the base
// tables, columns and key columns of each database that a rule names from
// that database's INFORMATION_SCHEMA views, one connection at a time.
// Column lines never fail; the Corvane line stores the adjusted decimal
// precision and scale back into the column, which the Flink line then uses.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "source/base.h"

namespace cddl {

class SQLServerSource : public DBSource {
 public:
  explicit SQLServerSource(const Config& config) : DBSource(config) {}

  std::vector<std::string> Databases() override;
  std::vector<SampleRow> Sample(const std::string& database, const std::string& schema,
                                const std::string& table, int64_t count) override;
  std::vector<std::string> Schemas(const std::string& database) override;
  std::vector<std::string> Tables(const std::string& database,
                                  const std::string& schema) override;

  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    return std::nullopt;
  }

 protected:
  CatalogRecords readCatalog(const Time& now) override;
  // The server names a primary key PK__<table>__<hash> unless told otherwise.
  void markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const override;
  std::unique_ptr<db::Connection> openConnection(const std::string& database) override;
  const AggregateDialect& aggregateDialect() const override;

 private:
  // The instance's database names; empty with the reason in *why when
  // neither master.sys.databases nor sys.databases can be read.
  std::vector<std::string> listDatabases(std::string* why);
};

}  // namespace cddl
