// The MySQL source (MySQL 5.7/8, MariaDB, and TiDB through TiDBSource):
// reads the whole catalog in three statements and maps MySQL column types.
#pragma once

#include "source/base.h"

namespace cddl {

class MySQLSource : public DBSource {
 public:
  explicit MySQLSource(Config& config);

  IDBSourceProvider& Build() override;
  std::vector<std::string> Databases() override;
  void InitDB() override;
  std::vector<SampleRow> Sample(const std::string& database,
                                const std::string& schema,
                                const std::string& table, int64_t count) override;
  std::vector<std::string> Schemas(const std::string& database) override;
  std::vector<std::string> Tables(const std::string& database,
                                  const std::string& schema) override;

  bool CombineSchemaName() const override { return false; }
  std::string FormatFlinkColumnDef(const Table& table, Column& column) override;
  std::string FormatCorvaneColumnDef(const Table& table, Column& column) override;
  std::string GetFlinkConnectorName() const override { return "mysql-cdc"; }
  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    return std::nullopt;
  }
  int ResultConventers() const override {
    return kCorvaneConverter | kExternalConverter | kFlinkConverter;
  }

 protected:
  // For tests and for TiDB: a source over an already open connection.
  MySQLSource(Config& config, std::unique_ptr<db::Connection> connection);
};

}  // namespace cddl
