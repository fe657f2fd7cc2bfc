// The PostgreSQL source: reads the catalog database by database.
#pragma once

#include "source/base.h"

namespace cddl {

class PostgreSQLSource : public DBSource {
 public:
  explicit PostgreSQLSource(Config& config);

  IDBSourceProvider& Build() override;
  std::vector<std::string> Databases() override;
  void InitDB() override;
  std::vector<SampleRow> Sample(const std::string& database,
                                const std::string& schema,
                                const std::string& table, int64_t count) override;
  std::vector<std::string> Schemas(const std::string& database) override;
  std::vector<std::string> Tables(const std::string& database,
                                  const std::string& schema) override;

  // Replaces the connection by one to `database` (none: the server only).
  void SwitchDB(const std::string& database);

  bool CombineSchemaName() const override { return true; }
  std::string FormatFlinkColumnDef(const Table& table, Column& column) override;
  std::string FormatCorvaneColumnDef(const Table& table, Column& column) override;
  std::string GetFlinkConnectorName() const override { return "postgres-cdc"; }
  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    return PropertyMap{{"decoding.plugin.name", "pgoutput"}};
  }
  int ResultConventers() const override {
    return kCorvaneConverter | kFlinkConverter;
  }
};

}  // namespace cddl
