// The ClickHouse source: reads tables of the MergeTree and Log families from
// system.tables, system.parts and system.columns (with
// information_schema.columns where the server has it) over the native
// protocol, presents a materialized view's storage table under the view's
// name, and writes Corvane column lines for ClickHouse types. Only the
// Corvane table generator applies.
//
// Servers differ in what their catalog offers: 18.x has no
// information_schema, and its system.tables has no uuid, total_rows,
// comment or `table`. Build asks first, then sends the catalog statements
// that fit, so that every server gives the same records a current one does.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/base.h"

namespace cddl {

class ClickHouseSource : public DBSource {
 public:
  // A database is catalog and schema at once (the configuration's schema
  // pattern for this kind is ".*").
  explicit ClickHouseSource(const Config& config);

  // These three answer an empty list when their statement fails.
  std::vector<std::string> Databases() override;
  std::vector<SampleRow> Sample(const std::string& database, const std::string& schema,
                                const std::string& table, int64_t count) override;
  std::vector<std::string> Schemas(const std::string&) override { return {}; }
  std::vector<std::string> Tables(const std::string& database,
                                  const std::string& schema) override;

  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    return std::nullopt;
  }

  // What the server's catalog offers, as Build finds out before reading it.
  struct Catalog {
    bool informationSchema = true;  // the database information_schema
    // Columns of system.tables.
    bool uuid = true, totalRows = true, comment = true, tableColumn = true;
  };
  // The three catalog statements for such a server; on one that offers
  // everything, exactly the statements of a current server. An empty views
  // statement means no view can own a ".inner_id." storage table.
  // With `databases`, the statements read those databases only, each
  // binding the list as its values.
  struct Statements {
    std::string tables, views, columns;
    std::vector<db::Param> tablesArgs, viewsArgs, columnsArgs;
  };
  static Statements CatalogStatements(
      const Catalog& catalog, const std::optional<std::vector<std::string>>& databases = {});

 protected:
  CatalogRecords readCatalog(const Time& now) override;
  // The sorting key is the primary key: every key record read is of it.
  void markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const override;
  // For tests: a source over an already open connection.
  ClickHouseSource(const Config& config, std::unique_ptr<db::Connection> connection);
  std::unique_ptr<db::Connection> openConnection(const std::string& database) override;
  const AggregateDialect& aggregateDialect() const override;

 private:
  Catalog probeCatalog(db::Connection& connection);

  // The materialized views' own records, the index of their storage tables.
  std::deque<Table> views_;
};


}  // namespace cddl
