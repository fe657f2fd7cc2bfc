// The MySQL source (MySQL 5.7/8, MariaDB, and TiDB through TiDBSource):
// reads the whole catalog in three statements and maps MySQL column types.
#pragma once

#include <optional>
#include <string>

#include "source/base.h"

namespace cddl {

class MySQLSource : public DBSource {
 public:
  // A MySQL database is its own schema: only the database pattern selects
  // (the configuration's schema pattern for this kind is ".*").
  explicit MySQLSource(const Config& config);

  std::vector<std::string> Databases() override;
  std::vector<SampleRow> Sample(const std::string& database,
                                const std::string& schema,
                                const std::string& table, int64_t count) override;
  std::vector<std::string> Schemas(const std::string& database) override;
  std::vector<std::string> Tables(const std::string& database,
                                  const std::string& schema) override;

  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    return std::nullopt;
  }

 protected:
  // Opens `database`, information_schema by default.
  std::unique_ptr<db::Connection> openConnection(const std::string& database) override;
  // The three catalog statements side by side, over the databases a rule
  // names.
  CatalogRecords readCatalog(const Time& now) override;
  // A MySQL primary key is named PRIMARY.
  void markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const override;

  // For tests and for TiDB: a source over an already open connection.
  // `mariaDB` says whether the catalog renders defaults the MariaDB way.
  MySQLSource(const Config& config, std::unique_ptr<db::Connection> connection,
              bool mariaDB = false);

 private:
  bool mariaDB_ = false;
};

// A column default as MariaDB's catalog renders it, turned into what MySQL
// shows for the same schema: the text NULL (no default) becomes absent, a
// quoted literal loses its quotes and escapes, current_timestamp() becomes
// CURRENT_TIMESTAMP; numbers, bit literals and expressions stay.
std::optional<std::string> NormalizeMariaDBDefault(std::optional<std::string> value);

}  // namespace cddl
